#pragma once

#include <QString>
#include <QStringList>

// Splits user and model text into lines.
class TextLines
{
public:
    // Splits at every line break (line feed, vertical tab, form feed, carriage
    // return, next line, line and paragraph separators); a carriage return
    // followed by a line feed is one break, so Windows text does not gain an
    // empty line after every line.
    static QStringList split(const QString &text);
    static bool isLineBreak(QChar c);
};
