#include "KnowledgeImport.h"

#include "DocumentReadJob.h"
#include "KnowledgeService.h"
#include "PdfTextReader.h"
#include "ReadBudget.h"
#include "RegularFile.h"
#include "Utf8Text.h"

#include <QFileInfo>
#include <QStringDecoder>

KnowledgeImport::KnowledgeImport(KnowledgeService &knowledge, QObject *parent)
    : QObject(parent)
    , m_knowledge(knowledge)
{
}

QString KnowledgeImport::titleFor(const QString &path)
{
    return QFileInfo(path).completeBaseName();
}

QString KnowledgeImport::addedText(const QString &title)
{
    return QStringLiteral("✓ Added ‘%1’ to your knowledge base — advice will now draw on it.").arg(title);
}

QString KnowledgeImport::noTextText(const QString &title)
{
    return QStringLiteral("Couldn't extract text from ‘%1’ (scanned PDFs aren't supported).").arg(title);
}

QString KnowledgeImport::tooLargeText(const QString &title)
{
    return QStringLiteral("Couldn't add ‘%1’: the file is larger than 20 MB.").arg(title);
}

QString KnowledgeImport::notSavedText(const QString &title)
{
    return QStringLiteral("Couldn't save ‘%1’ to your knowledge base.").arg(title);
}

void KnowledgeImport::importFile(const QString &path)
{
    auto *job = new DocumentReadJob(DocumentReadRequest::knowledgeFile(path),
                                    m_readBudget ? m_readBudget() : ReadBudget(), this);
    connect(job, &DocumentReadJob::finished, this, [this, job, path](const DocumentTextImport::FileText &read) {
        job->deleteLater();
        Q_EMIT finished(store(path, read));
    });
}

DocumentTextImport::FileText KnowledgeImport::readFile(const QString &path, const ReadBudget &budget)
{
    DocumentTextImport::FileText result;
    // Only regular files: a FIFO would block the read forever, a device never ends.
    const RegularFile::Result file = RegularFile::read(path, maximumFileSize);
    if (file.failure == RegularFile::Failure::tooLarge) {
        result.readerError = tooLargeText(titleFor(path));
        return result;
    }
    if (!file.bytes)
        return result;
    const QByteArray &bytes = *file.bytes;
    if (QFileInfo(path).suffix().toLower() == QLatin1String("pdf")) {
        const PdfTextReader::Result pdf = PdfTextReader::read(bytes, budget);
        switch (pdf.kind) {
        case PdfTextReader::Result::Kind::text:
            result.text = pdf.text;
            break;
        case PdfTextReader::Result::Kind::readerUnavailable:
        case PdfTextReader::Result::Kind::stopped:
            result.readerError = pdf.error;
            break;
        case PdfTextReader::Result::Kind::noText:
        case PdfTextReader::Result::Kind::unreadable:
            break;
        }
    } else if (!Utf8Text::fitsIn(bytes, budget.maxTextChars())) {
        // The one text limit of every way in, checked before decoding.
        result.readerError = budget.failureText(ReadBudget::Stop::tooMuchText);
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString decoded = utf8.decode(bytes);
        if (!utf8.hasError())
            result.text = std::move(decoded);
    }
    return result;
}

QString KnowledgeImport::store(const QString &path, const DocumentTextImport::FileText &read)
{
    const QString title = titleFor(path);
    if (!read.readerError.isEmpty())
        return read.readerError;
    if (!read.text || read.text->trimmed().isEmpty())
        return noTextText(title);
    if (!m_knowledge.addUserDocument(title, *read.text))
        return notSavedText(title);
    return addedText(title);
}
