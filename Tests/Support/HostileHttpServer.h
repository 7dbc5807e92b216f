#pragma once

#include <QByteArray>
#include <QThread>
#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <mutex>

// A server on 127.0.0.1, on a thread of its own, that answers every request
// with a body built to cost its reader: a gzip bomb (a small body that
// inflates to far more than any cap), or a chunked body that never ends, sent
// as fast as the connection takes it. Running apart from the main thread, it
// keeps serving while the main thread is held, and it notes when the reader
// closes the connection.
class HostileHttpServer
{
public:
    enum class Body { gzipBomb, endlessChunks };

    explicit HostileHttpServer(Body body);
    ~HostileHttpServer();
    HostileHttpServer(const HostileHttpServer &) = delete;
    HostileHttpServer &operator=(const HostileHttpServer &) = delete;

    // The address to ask; invalid when the server could not listen.
    QUrl url() const { return m_url; }
    // Waits, without turning any event loop of the caller's, until a reader
    // has closed its connection (it gave up on the body); false at the timeout.
    bool waitForReaderToClose(std::chrono::milliseconds timeout);
    // Readers that closed their connection so far.
    int closedConnections();

    // The gzip bomb's body: `inflated` zero bytes, deflated in gzip framing.
    static QByteArray gzipOfZeros(qint64 inflated);

private:
    void serve();

    Body m_body;
    QByteArray m_bomb;
    QThread m_thread;
    QUrl m_url;
    std::mutex m_mutex;
    std::condition_variable m_closedChanged;
    int m_closed = 0;
};
