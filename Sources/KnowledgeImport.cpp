#include "KnowledgeImport.h"

#include "DocumentReadJob.h"
#include "KnowledgeService.h"
#include "ReadBudget.h"
#include "RegularFile.h"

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
    return QStringLiteral("Couldn't add ‘%1’: the knowledge base reads PDF, Word (DOCX), RTF, web pages and text, and "
                          "this is none of them.")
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
    // Every format the imports read, through the same readers.
    result = DocumentTextImport::readBytes(*file.bytes, path, budget);
    if (result.isScannedPdf)
        result.text.reset();
    if (result.readerError == budget.failureText(ReadBudget::Stop::unsupportedFormat))
        result.readerError = notReadText(titleFor(path));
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
