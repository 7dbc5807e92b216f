#pragma once

#include <QQueue>
#include <QString>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

// The text pieces of one advice reply, from the request that produces them to
// the one consumer that reads them. The buffer has no limit, so the producer
// never waits. Main thread only.
//
// A piece wakes a waiting consumer at once, inside yield(), so the first words
// reach the screen in the same turn of the event loop they arrived in. The
// end of the stream wakes it on a later turn, so the consumer's caller never
// runs inside the producer's network handler.
class AdvisoryStream : public std::enable_shared_from_this<AdvisoryStream>
{
public:
    static std::shared_ptr<AdvisoryStream> create();
    ~AdvisoryStream();
    AdvisoryStream(const AdvisoryStream &) = delete;
    AdvisoryStream &operator=(const AdvisoryStream &) = delete;

    // Producer side.
    void yield(const QString &piece);
    // Ends the stream, normally or with an error. Only the first end counts.
    void finish(std::exception_ptr error = nullptr);
    // True once the consumer has stopped reading: the producer should stop.
    bool isTerminated() const { return m_terminated; }
    bool isFinished() const { return m_finished; }
    // True once the producer has called finish(), even after a termination.
    bool hasProducerEnded() const { return m_producerEnded; }
    // Called once when the consumer terminates the stream before its end.
    void setOnTermination(std::function<void()> handler);

    // Consumer side. Awaiting next() gives the next piece, or none at the end;
    // a stream that ended with an error rethrows it after its last piece.
    class NextAwaiter
    {
    public:
        explicit NextAwaiter(AdvisoryStream *stream)
            : m_stream(stream)
        {
        }
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> handle) noexcept;
        std::optional<QString> await_resume();

    private:
        AdvisoryStream *m_stream;
    };
    // The caller keeps the stream alive while it awaits.
    NextAwaiter next() { return NextAwaiter(this); }

    // The consumer stops reading; pending and later pieces are dropped, a
    // waiting read ends with none, and the producer is told to stop.
    void terminate();

    // Pieces received and not read yet.
    qsizetype bufferedCount() const { return m_buffer.size(); }

private:
    AdvisoryStream() = default;
    void resumeLater();

    QQueue<QString> m_buffer;
    bool m_finished = false;
    bool m_terminated = false;
    bool m_producerEnded = false;
    std::exception_ptr m_error;
    std::coroutine_handle<> m_waiting;
    std::function<void()> m_onTermination;
};
