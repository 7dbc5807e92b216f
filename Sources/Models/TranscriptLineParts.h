#pragma once

#include <QString>

// A transcript line split back into its time tag, speaker tag and text
// (tags without their brackets).
struct TranscriptLineParts
{
    QString timestamp;
    QString speaker;
    QString text;

    bool operator==(const TranscriptLineParts &) const = default;

    // Splits "[time] [speaker] text". A line that does not start with two
    // non-empty tags comes back whole as text, with empty time and speaker.
    // Blanks between the tags and before the text are optional and skipped.
    // Stateless; callable from any thread.
    static TranscriptLineParts parse(const QString &line);
};
