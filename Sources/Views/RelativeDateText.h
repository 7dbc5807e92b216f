#pragma once

#include "WallClock.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// How long ago a moment was, as a text kept current while it is shown: the
// text is worked out again each time it would change, and not at all while
// hidden.
class RelativeDateText : public QObject
{
    Q_OBJECT

public:
    explicit RelativeDateText(std::shared_ptr<WallClock> clock, QObject *parent = nullptr);
    ~RelativeDateText() override;

    void setMoment(const std::optional<QDateTime> &moment);
    void setShown(bool shown);
    bool isShown() const { return m_shown; }

    // Empty without a moment.
    QString text() const { return m_text; }

Q_SIGNALS:
    void textChanged();

private:
    void refresh();

    std::shared_ptr<WallClock> m_clock;
    std::optional<QDateTime> m_moment;
    bool m_shown = false;
    QString m_text;
    std::shared_ptr<WallClock::Call> m_next;
};
