#include "DocumentReadJob.h"

#include <QList>
#include <QPromise>
#include <QSet>
#include <QThreadPool>

#include <mutex>

struct DocumentReadJob::Task
{
    QString document;
    ReadBudget budget;
    Read read;
    QPromise<DocumentTextImport::FileText> promise;
};

namespace {

using Task = DocumentReadJob::Task;

// Which reads hold a worker, and which wait for an earlier read of their
// document to end. Workers report here when they end, also long after the
// job that started them gave up.
class ReadSchedule
{
public:
    enum class Admission {
        started,
        waiting,
        refused,
    };

    Admission admit(const std::shared_ptr<Task> &task)
    {
        const std::lock_guard lock(m_mutex);
        if (!task->document.isEmpty() && m_documents.contains(task->document)) {
            m_waiting.append(task);
            return Admission::waiting;
        }
        if (m_running >= DocumentReadJob::maxRunningReads)
            return Admission::refused;
        launchLocked(task);
        return Admission::started;
    }

    void withdraw(const std::shared_ptr<Task> &task)
    {
        const std::lock_guard lock(m_mutex);
        m_waiting.removeOne(task);
    }

private:
    void launchLocked(const std::shared_ptr<Task> &task)
    {
        ++m_running;
        if (!task->document.isEmpty())
            m_documents.insert(task->document);
        DocumentReadJob::pool()->start([this, task] { run(task); });
    }

    void run(const std::shared_ptr<Task> &task)
    {
        task->promise.start();
        if (!task->budget.shouldStop())
            task->promise.addResult(task->read(task->budget));
        // The worker is free for the next read before the result is
        // reported, so a read started from the report finds it free.
        ended(task);
        task->promise.finish();
    }

    void ended(const std::shared_ptr<Task> &task)
    {
        QList<std::shared_ptr<Task>> dropped;
        const std::lock_guard lock(m_mutex);
        --m_running;
        if (task->document.isEmpty())
            return;
        m_documents.remove(task->document);
        for (auto it = m_waiting.begin(); it != m_waiting.end();) {
            if ((*it)->document != task->document) {
                ++it;
            } else if ((*it)->budget.shouldStop()) {
                // Its job has answered already.
                dropped.append(*it);
                it = m_waiting.erase(it);
            } else {
                launchLocked(*it);
                m_waiting.erase(it);
                break;
            }
        }
    }

    std::mutex m_mutex;
    int m_running = 0;
    QSet<QString> m_documents;
    QList<std::shared_ptr<Task>> m_waiting;
};

ReadSchedule &schedule()
{
    // Never destroyed: an abandoned worker may end while the process exits.
    static auto *instance = new ReadSchedule;
    return *instance;
}

} // namespace

DocumentReadJob::DocumentReadJob(const QString &document, const ReadBudget &budget, Read read, QObject *parent)
    : QObject(parent)
    , m_task(std::make_shared<Task>(Task{document, budget, std::move(read), {}}))
{
    connect(&m_watcher, &QFutureWatcherBase::finished, this, [this] {
        // A read dropped unstarted has no result; its job has answered already.
        if (m_watcher.future().resultCount() > 0)
            finish(m_watcher.result());
    });
    m_watcher.setFuture(m_task->promise.future());
    m_deadline.setSingleShot(true);
    m_deadline.setTimerType(Qt::PreciseTimer);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        // The worker may be inside a page that cannot be interrupted: answer
        // now and let it find the cancellation at its next check.
        m_task->budget.cancel();
        withdraw();
        DocumentTextImport::FileText result;
        result.readerError = m_task->budget.failureText(ReadBudget::Stop::timedOut);
        finish(result);
    });
    if (schedule().admit(m_task) == ReadSchedule::Admission::refused) {
        QTimer::singleShot(0, this, [this] {
            DocumentTextImport::FileText result;
            result.readerError = busyText();
            finish(result);
        });
        return;
    }
    m_deadline.start(m_task->budget.remaining());
}

DocumentReadJob::DocumentReadJob(const ReadBudget &budget, Read read, QObject *parent)
    : DocumentReadJob(QString(), budget, std::move(read), parent)
{
}

DocumentReadJob::~DocumentReadJob()
{
    m_task->budget.cancel();
    withdraw();
    // Only the notification is dropped; the worker is not waited for.
    m_watcher.disconnect(this);
}

void DocumentReadJob::cancel()
{
    m_task->budget.cancel();
    withdraw();
    m_finished = true;
    m_deadline.stop();
}

QThreadPool *DocumentReadJob::pool()
{
    static QThreadPool workers;
    static const bool sized = [] {
        workers.setMaxThreadCount(maxRunningReads);
        return true;
    }();
    Q_UNUSED(sized);
    return &workers;
}

QString DocumentReadJob::busyText()
{
    return QStringLiteral("Couldn't read the document: earlier documents are still being read. Try again in a minute.");
}

void DocumentReadJob::withdraw()
{
    schedule().withdraw(m_task);
}

void DocumentReadJob::finish(const DocumentTextImport::FileText &result)
{
    if (m_finished)
        return;
    m_finished = true;
    m_deadline.stop();
    Q_EMIT finished(result);
}
