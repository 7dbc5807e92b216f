#include "KeychainQueue.h"

#include "QuitDeadline.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include <pthread.h>

namespace {

Q_LOGGING_CATEGORY(lcKeychainQueue, "com.kelvrin.app.keychain", QtInfoMsg)

// What the keyring's thread shares with the queue. The thread holds it too:
// a thread left behind in a keyring that never answers keeps it alive.
struct Line
{
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::function<void()>> calls;
    bool stopping = false;
    bool running = false;
    // A call is under way.
    bool busy = false;
};

// The keyring's thread and the calls waiting for it. The thread starts with
// the first call (most runs make a few at launch and none after), and goes
// with the application object, once the calls already queued have run: no
// write made before quitting is lost. A keyring that does not answer (its
// prompt never showed) holds the quit no longer than the quit's bound.
class KeyringThread : public QObject
{
public:
    explicit KeyringThread(QObject *parent)
        : QObject(parent)
    {
    }

    ~KeyringThread() override
    {
        if (!waitForQueuedCalls(QuitDeadline::remaining(keptForTheRest))) {
            qCWarning(lcKeychainQueue) << "The keyring did not answer before quitting; its last calls are left undone.";
            // It ends with the process; it touches nothing but the line.
            m_thread.detach();
        }
    }

    void post(std::function<void()> call)
    {
        std::lock_guard lock(m_line->mutex);
        m_line->calls.push_back(std::move(call));
        if (!m_thread.joinable()) {
            m_line->stopping = false;
            m_line->running = true;
            m_thread = std::thread([line = m_line] { runCalls(*line); });
        }
        m_line->wake.notify_one();
    }

    // Lets the thread run what is queued, then ends it; false when that did
    // not happen within `timeout` (the thread is still there then). No
    // timeout: as long as it takes.
    bool waitForQueuedCalls(std::optional<std::chrono::milliseconds> timeout)
    {
        {
            std::unique_lock lock(m_line->mutex);
            if (!m_thread.joinable())
                return true;
            m_line->stopping = true;
            m_line->wake.notify_one();
            const auto done = [this] { return !m_line->running; };
            // With nothing to run, the thread ends at once: no keyring to wait for.
            const bool idle = !m_line->busy && m_line->calls.empty();
            if (!timeout || idle)
                m_line->idle.wait(lock, done);
            else if (!m_line->idle.wait_for(lock, *timeout, done))
                return false;
        }
        m_thread.join();
        m_thread = std::thread();
        return true;
    }

private:
    // What the rest of the teardown after the keyring gets of the quit's bound.
    static constexpr std::chrono::milliseconds keptForTheRest{500};

    static void runCalls(Line &line)
    {
        pthread_setname_np(pthread_self(), "KeychainQueue");
        std::unique_lock lock(line.mutex);
        for (;;) {
            line.wake.wait(lock, [&line] { return !line.calls.empty() || line.stopping; });
            if (line.calls.empty())
                break;
            std::function<void()> call = std::move(line.calls.front());
            line.calls.pop_front();
            line.busy = true;
            lock.unlock();
            call();
            lock.lock();
            line.busy = false;
        }
        line.running = false;
        line.idle.notify_all();
    }

    std::shared_ptr<Line> m_line = std::make_shared<Line>();
    std::thread m_thread;
};

KeyringThread *keyringThread()
{
    static QPointer<KeyringThread> thread;
    if (!thread)
        thread = new KeyringThread(QCoreApplication::instance());
    return thread;
}

} // namespace

void KeychainQueue::post(std::function<void()> call)
{
    keyringThread()->post(std::move(call));
}

void KeychainQueue::waitForQueuedCalls()
{
    keyringThread()->waitForQueuedCalls(std::nullopt);
}
