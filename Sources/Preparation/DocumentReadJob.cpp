#include "DocumentReadJob.h"

#include "HelperProcess.h"
#include "LoadableModule.h"

#include <QCoreApplication>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcRead, "com.kelvrin.app.documents", QtInfoMsg)

// Reads that hold a reader slot: started and neither ended nor killed. A
// killed reader frees its slot at once, as it frees its CPU and memory.
int &slotsTaken()
{
    static int count = 0;
    return count;
}

int &readersAlive()
{
    static int count = 0;
    return count;
}

// Reads waiting for a slot, oldest first.
QList<DocumentReadJob *> &waitingReads()
{
    static QList<DocumentReadJob *> reads;
    return reads;
}

} // namespace

DocumentReadJob::DocumentReadJob(const DocumentReadRequest &request, const ReadBudget &budget, QObject *parent)
    : QObject(parent)
    , m_budget(budget)
{
    m_deadline.setSingleShot(true);
    m_deadline.setTimerType(Qt::PreciseTimer);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        // Still waiting: the earlier reads held every reader all this time.
        const bool waited = isWaiting();
        stopWaiting();
        stopReader();
        fail(waited ? busyText() : m_budget.failureText(ReadBudget::Stop::timedOut));
    });
    // The deadline runs from now, whether the read starts at once or waits.
    m_deadline.start(m_budget.remaining());
    if (slotsTaken() >= maxRunningReads || !waitingReads().isEmpty()) {
        m_request = request;
        waitingReads().append(this);
        return;
    }
    start(request);
}

DocumentReadJob::~DocumentReadJob()
{
    stopWaiting();
    stopReader();
}

void DocumentReadJob::cancel()
{
    m_budget.cancel();
    stopWaiting();
    stopReader();
    m_finished = true;
    m_deadline.stop();
}

void DocumentReadJob::stopWaiting()
{
    if (!m_request)
        return;
    m_request.reset();
    waitingReads().removeOne(this);
}

void DocumentReadJob::startWaitingReads()
{
    while (slotsTaken() < maxRunningReads && !waitingReads().isEmpty()) {
        DocumentReadJob *next = waitingReads().takeFirst();
        const DocumentReadRequest request = std::move(*next->m_request);
        next->m_request.reset();
        next->start(request);
    }
}

qint64 DocumentReadJob::readerProcessId() const
{
    return (m_reader && !m_finished) ? m_reader->processId() : 0;
}

int DocumentReadJob::runningReaders()
{
    return readersAlive();
}

QString DocumentReadJob::busyText()
{
    return QStringLiteral("Couldn't read the document: earlier documents are still being read. Try again in a minute.");
}

QString DocumentReadJob::outOfMemoryText()
{
    return QStringLiteral("Couldn't read the document: reading it takes more than %1 MB of memory.")
        .arg(maxReaderMemoryBytes / (1024 * 1024));
}

QString DocumentReadJob::failedText()
{
    return QStringLiteral("Couldn't read the document: the reader stopped before the end.");
}

QString DocumentReadJob::notInstalledText()
{
    return QStringLiteral("Couldn't read the document: the document reader %1 is not installed.")
        .arg(QLatin1String(readerProgramName));
}

void DocumentReadJob::start(const DocumentReadRequest &request)
{
    const QString program = HelperProcess::locate(QLatin1String(readerProgramName));
    if (program.isEmpty()) {
        qCWarning(lcRead, "The document reader %s is not installed", readerProgramName);
        QTimer::singleShot(0, this, [this] { fail(notInstalledText()); });
        return;
    }
    // The process outlives the job when the job goes first: it is killed
    // then, and deleted once reaped, never waited for.
    auto *reader = new QProcess(QCoreApplication::instance());
    m_reader = reader;
    ++slotsTaken();
    m_holdsSlot = true;
    ++readersAlive();
    reader->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    HelperProcess::confine(*reader, maxReaderMemoryBytes);
    connect(reader, &QProcess::finished, reader, [reader] {
        --readersAlive();
        reader->deleteLater();
    });
    connect(reader, &QProcess::errorOccurred, reader, [reader](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            --readersAlive();
            reader->deleteLater();
        }
    });
    connect(reader, &QProcess::finished, this, &DocumentReadJob::readerEnded);
    connect(reader, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        qCWarning(lcRead) << "The document reader did not start:" << m_reader->errorString();
        stopReader();
        // Possibly still inside start(), before anyone listens.
        QTimer::singleShot(0, this, [this] { fail(failedText()); });
    });
    // The PDF module is looked for where this process would look for it.
    const QByteArray message = request.encode(m_budget, LoadableModule::searchDirectories());
    reader->start(program, {}, QIODevice::ReadWrite);
    reader->write(message);
    reader->closeWriteChannel();
}

void DocumentReadJob::readerEnded(int exitCode, QProcess::ExitStatus status)
{
    QProcess *reader = m_reader;
    const QByteArray answer = reader ? reader->readAllStandardOutput() : QByteArray();
    stopReader();
    if (m_finished)
        return;
    if (status == QProcess::NormalExit && exitCode == outOfMemoryExitCode) {
        fail(outOfMemoryText());
        return;
    }
    const auto result = status == QProcess::NormalExit && exitCode == 0 ? DocumentReadRequest::decodeResult(answer)
                                                                        : std::nullopt;
    if (!result) {
        qCWarning(lcRead) << "The document reader ended without an answer: exit" << exitCode << "status"
                          << int(status);
        fail(failedText());
        return;
    }
    finish(*result);
}

void DocumentReadJob::stopReader()
{
    if (m_holdsSlot) {
        m_holdsSlot = false;
        --slotsTaken();
        // Queued, so that the next read starts outside this one's teardown.
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, &DocumentReadJob::startWaitingReads, Qt::QueuedConnection);
    }
    if (!m_reader)
        return;
    QProcess *reader = m_reader;
    m_reader = nullptr;
    disconnect(reader, nullptr, this, nullptr);
    if (reader->state() != QProcess::NotRunning)
        reader->kill();
}

void DocumentReadJob::fail(const QString &message)
{
    DocumentTextImport::FileText result;
    result.readerError = message;
    finish(result);
}

void DocumentReadJob::finish(const DocumentTextImport::FileText &result)
{
    if (m_finished)
        return;
    m_finished = true;
    m_deadline.stop();
    Q_EMIT finished(result);
}
