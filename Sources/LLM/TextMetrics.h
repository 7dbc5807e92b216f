#pragma once
// TEMPORARY stand-in for the shared helper of the same name; deleted on merge.
#include <QString>
#include <QStringView>
#include <QTextBoundaryFinder>

class TextMetrics
{
public:
    static qsizetype characterCount(QStringView s)
    {
        QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s.toString());
        qsizetype n = 0;
        while (f.toNextBoundary() != -1) ++n;
        return n;
    }
    static qsizetype positionAfter(QStringView s, qsizetype n)
    {
        const QString str = s.toString();
        QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, str);
        qsizetype pos = 0;
        for (qsizetype i = 0; i < n; ++i) { pos = f.toNextBoundary(); if (pos == -1) return s.size(); }
        return pos;
    }
    static QString prefix(QStringView s, qsizetype n) { return s.left(positionAfter(s, n)).toString(); }
    static QString suffix(QStringView s, qsizetype n)
    {
        const QString str = s.toString();
        QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, str);
        f.toEnd();
        qsizetype pos = s.size();
        for (qsizetype i = 0; i < n; ++i) { pos = f.toPreviousBoundary(); if (pos == -1) return str; }
        return str.mid(pos);
    }
};
