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
};
