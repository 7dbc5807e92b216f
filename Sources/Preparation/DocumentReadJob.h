#pragma once

#include "DocumentTextImport.h"
#include "ReadBudget.h"

#include <QFutureWatcher>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class QThreadPool;

// One document read on a worker thread, bounded by a budget, so that the
// main thread (the overlay, the hot keys) never waits for a document. It
// reports `finished` once, on the thread that made it: the result, or at the
// deadline a failure, even while the worker is still inside one page of a
// PDF. Deleting the job cancels the read: the worker stops at its next check
// and whatever it finds is dropped.
//
// A page that cannot be interrupted keeps its worker after the job gave up,
// so the workers are shared out with care: one read of a document at a time
// (a new read of the same document starts when the earlier one ends, and
// gives up at its own deadline if that is first), and at most
// `maxRunningReads` reads at once, given up or not; past that a new read is
// refused at once with busyText().
class DocumentReadJob : public QObject
{
    Q_OBJECT

public:
    using Read = std::function<DocumentTextImport::FileText(const ReadBudget &budget)>;

    static constexpr int maxRunningReads = 4;

    // `document` names what is read (a path, an address) so that reads of
    // the same document never run side by side; empty for one without a name.
    DocumentReadJob(const QString &document, const ReadBudget &budget, Read read, QObject *parent = nullptr);
    DocumentReadJob(const ReadBudget &budget, Read read, QObject *parent = nullptr);
    ~DocumentReadJob() override;

    bool isFinished() const { return m_finished; }
    // Stops the read without a report: the worker stops at its next check.
    void cancel();

    // The workers of every document read. Reads that run past their deadline
    // are abandoned rather than waited for, so a few may linger here.
    static QThreadPool *pool();
    // "Couldn't read the document: …": every worker is still busy with earlier documents.
    static QString busyText();

    struct Task;

Q_SIGNALS:
    void finished(const DocumentTextImport::FileText &result);

private:
    void finish(const DocumentTextImport::FileText &result);
    void withdraw();

    std::shared_ptr<Task> m_task;
    QFutureWatcher<DocumentTextImport::FileText> m_watcher;
    QTimer m_deadline;
    bool m_finished = false;
};
