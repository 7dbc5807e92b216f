#include "KnowledgeImport.h"

#include "DocumentReadJob.h"
#include "KnowledgeService.h"
#include "PdfTextReader.h"
#include "ReadBudget.h"
#include "RegularFile.h"
#include "TextFileDecoder.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <limits>

KnowledgeImport::KnowledgeImport(KnowledgeService &knowledge, QObject *parent)
    : QObject(parent)
    , m_knowledge(knowledge)
{
    m_saving.setMaxThreadCount(1);
}

KnowledgeImport::~KnowledgeImport()
{
    m_saving.waitForDone();
}

ReadBudget KnowledgeImport::defaultReadBudget()
{
    return ReadBudget(readTimeout, std::numeric_limits<int>::max(), maximumTextChars);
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

QString KnowledgeImport::notReadText(const QString &title)
{
    return QStringLiteral("Couldn't add ‘%1’: the knowledge base reads PDFs and text files, and this is neither.")
        .arg(title);
}

void KnowledgeImport::importFile(const QString &path)
{
    auto *job = new DocumentReadJob(DocumentReadRequest::knowledgeFile(path),
                                    m_readBudget ? m_readBudget() : defaultReadBudget(), this);
    connect(job, &DocumentReadJob::finished, this, [this, job, path](const DocumentTextImport::FileText &read) {
        job->deleteLater();
        store(path, read);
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
        case PdfTextReader::Result::Kind::unreadable:
        case PdfTextReader::Result::Kind::readerUnavailable:
        case PdfTextReader::Result::Kind::stopped:
            result.readerError = pdf.error;
            break;
        case PdfTextReader::Result::Kind::noText:
            break;
        }
    } else {
        // Text as every import reads it: UTF-8, or UTF-16 by its mark or its
        // zero bytes. Other bytes: the failure line says what they are.
        const TextFileDecoder::Result decoded = TextFileDecoder::decode(bytes, budget.maxTextChars());
        result.text = decoded.text;
        if (decoded.stop == ReadBudget::Stop::unsupportedFormat)
            result.readerError = notReadText(titleFor(path));
        else if (decoded.stop != ReadBudget::Stop::none)
            result.readerError = budget.failureText(decoded.stop);
    }
    // The line names the file, as the success line does.
    result.readerError = ReadBudget::naming(result.readerError, titleFor(path));
    return result;
}

void KnowledgeImport::store(const QString &path, const DocumentTextImport::FileText &read)
{
    const QString title = titleFor(path);
    if (!read.readerError.isEmpty()) {
        Q_EMIT finished(read.readerError, false);
        return;
    }
    if (!read.text || read.text->trimmed().isEmpty()) {
        Q_EMIT finished(noTextText(title), false);
        return;
    }
    // Indexing the text and writing the whole knowledge file take long
    // enough with many or long documents to stall the overlay: off the main
    // thread. The service guards its documents with its own locks.
    KnowledgeService *knowledge = &m_knowledge;
    auto *saving = new QFutureWatcher<bool>(this);
    connect(saving, &QFutureWatcher<bool>::finished, this, [this, saving, title] {
        saving->deleteLater();
        const bool added = saving->result();
        Q_EMIT finished(added ? addedText(title) : notSavedText(title), added);
    });
    saving->setFuture(QtConcurrent::run(&m_saving, [knowledge, title, text = *read.text] {
        return knowledge->addUserDocument(title, text);
    }));
}
