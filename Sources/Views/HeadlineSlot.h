#pragma once

#include <QString>

// What one advice card shows: its text and its kind.
struct HeadlineSlot
{
    enum class Kind {
        sayThis,          // the answer the user asked for
        questionDetected, // the interview preset's guidance for a detected question
        screenInsight,    // proactive and screen advice
    };

    QString text;
    Kind kind = Kind::sayThis;

    bool operator==(const HeadlineSlot &) const = default;

    // "SAY THIS", "QUESTION DETECTED" or "SCREEN INSIGHT".
    static QString title(Kind kind);
};
