#include "RelativeDateText.h"

#include "DisplayDates.h"

RelativeDateText::RelativeDateText(std::shared_ptr<WallClock> clock, QObject *parent)
    : QObject(parent)
    , m_clock(std::move(clock))
{
}

RelativeDateText::~RelativeDateText()
{
    if (m_next)
        m_next->cancel();
}

void RelativeDateText::setMoment(const std::optional<QDateTime> &moment)
{
    if (moment == m_moment)
        return;
    m_moment = moment;
    refresh();
}

void RelativeDateText::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    refresh();
}

void RelativeDateText::refresh()
{
    if (m_next) {
        m_next->cancel();
        m_next.reset();
    }
    const QDateTime now = m_clock->now();
    const QString text = m_moment ? DisplayDates::relative(*m_moment, now) : QString();
    if (m_moment && m_shown)
        m_next = m_clock->callAfter(DisplayDates::untilRelativeChanges(*m_moment, now), this, [this] { refresh(); });
    if (text != m_text) {
        m_text = text;
        Q_EMIT textChanged();
    }
}
