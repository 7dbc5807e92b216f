#pragma once

#include "DocumentReadRequest.h"
#include "DocumentTextImport.h"
#include "ReadBudget.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <optional>

// One document read in a reader process of its own (the kelvrin-reader
// program), bounded by a budget, so that the main thread (the overlay, the
// hot keys) never waits for a document and a read that the libraries cannot
// interrupt (Poppler inside a page, libxml2 building its tree) is stopped all
// the same: at the deadline, or when the job is cancelled or deleted, the
// process is killed, and its CPU and memory are free at once. The process
// runs under a memory limit, and dies with the app.
//
// The job reports `finished` once: the result, or a failure (the deadline,
// the memory limit, a reader that ended without a whole answer). At most
// `maxRunningReads` readers run at once; past that a new read waits for one of
// them to end, first come first served, within its own deadline: one still
// waiting at its deadline fails with busyText(). Main thread only.
class DocumentReadJob : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxRunningReads = 4;
    // Address space for one reader. Reading a PDF manual takes under 192 MB
    // of it and an 8 MB page of documentation under 384 MB, libraries
    // included; a page's tree costs about 40 times the page, so a hostile
    // page of tens of megabytes stops here.
    static constexpr qint64 maxReaderMemoryBytes = qint64(1024) * 1024 * 1024;
    static constexpr const char *readerProgramName = "kelvrin-reader";
    // How the reader says that it ran out of memory.
    static constexpr int outOfMemoryExitCode = 3;

    DocumentReadJob(const DocumentReadRequest &request, const ReadBudget &budget, QObject *parent = nullptr);
    ~DocumentReadJob() override;

    bool isFinished() const { return m_finished; }
    // Waiting for a reader to become free.
    bool isWaiting() const { return m_request.has_value(); }
    // Stops the read without a report: the reader is killed.
    void cancel();

    // The reader's process id while it reads; 0 before it starts and once
    // the job has answered.
    qint64 readerProcessId() const;
    // Reader processes not yet gone, killed ones included until they are reaped.
    static int runningReaders();

    // "Couldn't read the document: …": every reader was busy with earlier
    // documents until this one's deadline.
    static QString busyText();
    // The reader ran out of the memory one document may take.
    static QString outOfMemoryText();
    // The reader ended without a whole answer (it crashed on the document).
    static QString failedText();
    // The reader program is missing.
    static QString notInstalledText();

Q_SIGNALS:
    void finished(const DocumentTextImport::FileText &result);

private:
    void start(const DocumentReadRequest &request);
    // Leaves the waiting line, if in it.
    void stopWaiting();
    // Starts the first read waiting while a reader is free.
    static void startWaitingReads();
    void readerEnded(int exitCode, QProcess::ExitStatus status);
    void stopReader();
    void fail(const QString &message);
    void finish(const DocumentTextImport::FileText &result);

    ReadBudget m_budget;
    // Kept while the read waits for a reader.
    std::optional<DocumentReadRequest> m_request;
    QPointer<QProcess> m_reader;
    bool m_holdsSlot = false;
    QTimer m_deadline;
    bool m_finished = false;
};
