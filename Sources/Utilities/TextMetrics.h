#pragma once

#include <QString>
#include <QStringView>

// Lengths and cuts in user-perceived characters (extended grapheme clusters),
// so an emoji sequence or a letter with combining marks counts as one and is
// never cut in half.
class TextMetrics
{
public:
    TextMetrics() = delete;

    // Number of user-perceived characters.
    static qsizetype characterCount(QStringView text);
    // The first `count` characters (the whole text when it has fewer).
    static QString prefix(QStringView text, qsizetype count);
    // The last `count` characters (the whole text when it has fewer).
    static QString suffix(QStringView text, qsizetype count);
    // The UTF-16 position just after the first `count` characters (the text's
    // length when it has fewer).
    static qsizetype positionAfter(QStringView text, qsizetype count);
    // Where a text cut to at most `position` UTF-16 units ends: the last
    // boundary between whole characters at or before it. Whether a boundary
    // falls at `position` depends on the character there, which the text
    // must hold whole (both halves of a pair).
    static qsizetype wholeCharactersWithin(QStringView text, qsizetype position);
    // How far back of its position the caps look for where such a cut
    // ended, to tell their own cuts from other text: an emoji across the
    // position goes whole, and the longest (a couple or a family in skin
    // tones) are under 20 units; a cut that ended further back (a letter
    // under dozens of marks) reads as text that ends with the note's words.
    // Longer than the caps' notes, so that a cut text is never cut again.
    static constexpr qsizetype cutLookBack = 64;
};
