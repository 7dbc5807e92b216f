#include "KeychainQueue.h"

#include <QCoreApplication>
#include <QPointer>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace {

// The keyring's thread and the calls waiting for it. The thread starts with
// the first call (most runs make a few at launch and none after), and goes
// with the application object, once the calls already queued have run: no
// write made before quitting is lost.
class KeyringThread : public QObject
{
public:
    explicit KeyringThread(QObject *parent)
        : QObject(parent)
    {
    }

    ~KeyringThread() override { waitForQueuedCalls(); }

    void post(std::function<void()> call)
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
        if (!m_thread.joinable()) {
            m_stopping = false;
            m_thread = std::thread([this] { runCalls(); });
        }
        m_wake.notify_one();
    }

    // Lets the thread run what is queued, then ends it.
    void waitForQueuedCalls()
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_thread.joinable())
                return;
            m_stopping = true;
        }
        m_wake.notify_one();
        m_thread.join();
        m_thread = std::thread();
    }

private:
    void runCalls()
    {
        pthread_setname_np(pthread_self(), "KeychainQueue");
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return !m_calls.empty() || m_stopping; });
            if (m_calls.empty())
                return;
            std::function<void()> call = std::move(m_calls.front());
            m_calls.pop_front();
            lock.unlock();
            call();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_calls;
    bool m_stopping = false;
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
    keyringThread()->waitForQueuedCalls();
}
