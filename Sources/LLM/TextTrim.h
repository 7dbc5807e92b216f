#pragma once
// TEMPORARY stand-in for the shared helper of the same name; deleted on merge.
#include <QString>
#include <QStringView>

class TextTrim
{
public:
    static bool isSpaceOrTab(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }
    static QString spacesAndTabs(QStringView s)
    {
        qsizetype b = 0, e = s.size();
        while (b < e && isSpaceOrTab(s[b])) ++b;
        while (e > b && isSpaceOrTab(s[e - 1])) --e;
        return s.mid(b, e - b).toString();
    }
    static QString whitespaceAndNewlines(QStringView s) { return s.toString().trimmed(); }
    static bool isBlank(QStringView s) { return whitespaceAndNewlines(s).isEmpty(); }
};
