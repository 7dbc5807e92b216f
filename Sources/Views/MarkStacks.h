#pragma once

#include <QString>

// Bounds the combining marks stacked on one character. Real writing stacks a
// few (Vietnamese two, pointed and accented Hebrew four, Tibetan stacks about
// six); a character under hundreds of them draws as a smear, and text shaping
// and line breaking cost grows with the square of a cluster's length (one
// letter under 16,000 marks kept a card busy for 16 s). The marks past the
// bound are left out of what is shown.
class MarkStacks
{
public:
    MarkStacks() = delete;

    // The most marks shown in a row on one character.
    static constexpr int maxMarks = 8;

    // The text without the marks past maxMarks in each run of marks, counted
    // in characters (a mark outside the basic plane is one); the text itself
    // (no copy) when no run is longer.
    static QString bounded(const QString &text);
};
