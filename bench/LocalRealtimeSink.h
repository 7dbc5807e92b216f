#pragma once

#include <QObject>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <memory>

class QWebSocketServer;

// A realtime speech-to-text endpoint on 127.0.0.1 for benchmarks, served from
// a thread of its own so that its work never counts towards the measuring
// thread's CPU time. It opens and confirms sessions and counts the audio
// appends it receives (and reads, so the client's writes really leave).
class LocalRealtimeSink : public QObject
{
    Q_OBJECT
public:
    LocalRealtimeSink();
    ~LocalRealtimeSink() override;

    // ws://127.0.0.1:<port>; empty when listening failed.
    QUrl baseUrl() const { return m_url; }
    long appendsReceived() const { return m_appends.load(std::memory_order_acquire); }

private:
    QThread m_thread;
    QObject *m_context = nullptr;         // lives in m_thread
    QWebSocketServer *m_server = nullptr; // lives in m_thread
    QUrl m_url;
    std::atomic<long> m_appends{0};
};
