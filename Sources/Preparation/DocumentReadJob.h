#pragma once

#include "DocumentTextImport.h"
#include "ReadBudget.h"

#include <QFutureWatcher>
#include <QObject>
#include <QTimer>

#include <functional>

class QThreadPool;

// One document read on a worker thread, bounded by a budget, so that the
// main thread (the overlay, the hot keys) never waits for a document. It
// reports `finished` once, on the thread that made it: the result, or at the
// deadline a failure, even while the worker is still inside one page of a
// PDF. Deleting the job cancels the read: the worker stops at its next check
// and whatever it finds is dropped.
class DocumentReadJob : public QObject
{
    Q_OBJECT

public:
    using Read = std::function<DocumentTextImport::FileText(const ReadBudget &budget)>;

    DocumentReadJob(const ReadBudget &budget, Read read, QObject *parent = nullptr);
    ~DocumentReadJob() override;

    bool isFinished() const { return m_finished; }
    // Stops the read without a report: the worker stops at its next check.
    void cancel();

    // The workers of every document read. Reads that run past their deadline
    // are abandoned rather than waited for, so a few may linger here.
    static QThreadPool *pool();

Q_SIGNALS:
    void finished(const DocumentTextImport::FileText &result);

private:
    void finish(const DocumentTextImport::FileText &result);

    ReadBudget m_budget;
    QFutureWatcher<DocumentTextImport::FileText> m_watcher;
    QTimer m_deadline;
    bool m_finished = false;
};
