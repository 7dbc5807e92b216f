#include "AdvisoryStream.h"

#include <QCoreApplication>
#include <QMetaObject>

std::shared_ptr<AdvisoryStream> AdvisoryStream::create()
{
    return std::shared_ptr<AdvisoryStream>(new AdvisoryStream);
}

AdvisoryStream::~AdvisoryStream() = default;

void AdvisoryStream::yield(const QString &piece)
{
    if (m_finished || m_terminated)
        return;
    m_buffer.enqueue(piece);
    if (auto handle = std::exchange(m_waiting, nullptr))
        handle.resume();
}

void AdvisoryStream::finish(std::exception_ptr error)
{
    m_producerEnded = true;
    if (m_finished)
        return;
    m_finished = true;
    if (!m_terminated)
        m_error = std::move(error);
    resumeLater();
}

void AdvisoryStream::setOnTermination(std::function<void()> handler)
{
    m_onTermination = std::move(handler);
}

void AdvisoryStream::terminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    m_buffer.clear();
    m_error = nullptr;
    const bool endedEarly = !m_finished;
    m_finished = true;
    resumeLater();
    if (endedEarly) {
        if (auto handler = std::exchange(m_onTermination, nullptr))
            handler();
    }
}

void AdvisoryStream::resumeLater()
{
    if (!m_waiting)
        return;
    // Resumed from the event loop; the stream stays alive until then.
    auto self = shared_from_this();
    QObject *context = QCoreApplication::instance();
    auto resume = [self] {
        if (auto handle = std::exchange(self->m_waiting, nullptr))
            handle.resume();
    };
    if (context)
        QMetaObject::invokeMethod(context, resume, Qt::QueuedConnection);
    else
        resume();
}

bool AdvisoryStream::NextAwaiter::await_ready() const noexcept
{
    return !m_stream->m_buffer.isEmpty() || m_stream->m_finished;
}

void AdvisoryStream::NextAwaiter::await_suspend(std::coroutine_handle<> handle) noexcept
{
    m_stream->m_waiting = handle;
}

std::optional<QString> AdvisoryStream::NextAwaiter::await_resume()
{
    if (!m_stream->m_buffer.isEmpty())
        return m_stream->m_buffer.dequeue();
    if (m_stream->m_error)
        std::rethrow_exception(std::exchange(m_stream->m_error, nullptr));
    return std::nullopt;
}
