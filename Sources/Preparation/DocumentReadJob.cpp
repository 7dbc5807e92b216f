#include "DocumentReadJob.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

DocumentReadJob::DocumentReadJob(const ReadBudget &budget, Read read, QObject *parent)
    : QObject(parent)
    , m_budget(budget)
{
    connect(&m_watcher, &QFutureWatcherBase::finished, this, [this] { finish(m_watcher.result()); });
    m_deadline.setSingleShot(true);
    m_deadline.setTimerType(Qt::PreciseTimer);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        // The worker may be inside a page that cannot be interrupted: answer
        // now and let it find the cancellation at its next check.
        m_budget.cancel();
        DocumentTextImport::FileText result;
        result.readerError = m_budget.failureText(ReadBudget::Stop::timedOut);
        finish(result);
    });
    m_deadline.start(m_budget.remaining());
    m_watcher.setFuture(QtConcurrent::run(pool(), [budget = m_budget, read = std::move(read)] {
        return read(budget);
    }));
}

DocumentReadJob::~DocumentReadJob()
{
    m_budget.cancel();
    // Only the notification is dropped; the worker is not waited for.
    m_watcher.disconnect(this);
}

void DocumentReadJob::cancel()
{
    m_budget.cancel();
    m_finished = true;
    m_deadline.stop();
}

QThreadPool *DocumentReadJob::pool()
{
    static QThreadPool workers;
    return &workers;
}

void DocumentReadJob::finish(const DocumentTextImport::FileText &result)
{
    if (m_finished)
        return;
    m_finished = true;
    m_deadline.stop();
    Q_EMIT finished(result);
}
