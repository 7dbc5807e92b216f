#pragma once

#include <QString>
#include <QStringView>

// The trims the app applies to user and transcript text.
class TextTrim
{
public:
    TextTrim() = delete;

    // Removes white space and line breaks from both ends: every Unicode
    // separator (spaces, line and paragraph separators), tab, line feed,
    // vertical tab, form feed, carriage return and next line (U+0085).
    static QString whitespaceAndNewlines(QStringView text);
    // Removes only spaces (Unicode space separators) and tabs from both ends;
    // line breaks stay.
    static QString spacesAndTabs(QStringView text);
    // True when nothing is left after trimming white space and line breaks.
    static bool isBlank(QStringView text);

    static bool isWhitespaceOrNewline(QChar c);
    static bool isSpaceOrTab(QChar c);
};
