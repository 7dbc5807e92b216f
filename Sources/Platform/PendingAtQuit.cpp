#include "PendingAtQuit.h"

#include <utility>

PendingAtQuit &PendingAtQuit::instance()
{
    // Never destroyed: a hold may go with the application object, after the
    // process's static objects are gone.
    static PendingAtQuit *const pending = new PendingAtQuit;
    return *pending;
}

PendingAtQuit::Hold PendingAtQuit::hold()
{
    ++m_count;
    return Hold(this);
}

void PendingAtQuit::done()
{
    if (m_count > 0 && --m_count == 0)
        Q_EMIT allDone();
}

PendingAtQuit::Hold::Hold(PendingAtQuit *pending)
    : m_pending(pending)
{
}

PendingAtQuit::Hold::~Hold()
{
    release();
}

PendingAtQuit::Hold::Hold(Hold &&other) noexcept
    : m_pending(std::exchange(other.m_pending, nullptr))
{
}

PendingAtQuit::Hold &PendingAtQuit::Hold::operator=(Hold &&other) noexcept
{
    if (this != &other) {
        release();
        m_pending = std::exchange(other.m_pending, nullptr);
    }
    return *this;
}

void PendingAtQuit::Hold::release()
{
    if (PendingAtQuit *pending = std::exchange(m_pending, nullptr))
        pending->done();
}
