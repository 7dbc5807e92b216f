#pragma once

#include <QDateTime>
#include <QString>

// The one-string form of a transcript line: "[" time "] [" speaker "] " text,
// with the time in the locale's medium time style.
class TranscriptLine
{
public:
    TranscriptLine() = delete;

    // The transcript keeps at most this many lines, the oldest dropped first.
    static constexpr int MaxLines = 10000;

    // Label of system-audio lines until the user names that speaker.
    static QString participantLabel();

    // Builds a line written at the given moment (local wall-clock time).
    static QString compose(const QDateTime &writtenAt, const QString &speaker, const QString &text);
    // The time tag's text for a moment; never contains "]", so the line parses back.
    static QString timeTag(const QDateTime &writtenAt);
};
