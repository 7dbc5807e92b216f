#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// A short-lived transcription credential: the bearer secret of one realtime
// speech-to-text connection.
struct EphemeralSecret
{
    QString value;
    std::optional<QDateTime> expiresAt;

    bool operator==(const EphemeralSecret &) const = default;
};
