#pragma once

#include <QString>
#include <QStringList>

// Text helpers of the preparation screens that count what the user sees as
// characters (grapheme clusters), so a cut never splits an emoji or an
// accented letter.
class TextPrefix
{
public:
    TextPrefix() = delete;

    // The first `count` characters, or the whole text when it is shorter.
    static QString characters(const QString &text, int count);
    // The number of characters.
    static int characterCount(const QString &text);
    // The text up to its first line break (the whole text when there is none).
    static QString firstLine(const QString &text);
    // Whether the character breaks a line: LF, VT, FF, CR, NEL, LS or PS.
    static bool isLineBreak(QChar c);
};
