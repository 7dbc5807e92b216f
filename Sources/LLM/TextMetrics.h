#pragma once
// TEMPORARY: stands in for the shared text helpers until they land; removed on merge.
#include <QString>
#include <QTextBoundaryFinder>

namespace TextMetrics {
inline qsizetype characterCount(const QString &s)
{
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
    qsizetype n = 0;
    while (f.toNextBoundary() != -1) ++n;
    return n;
}
// UTF-16 offset after the first n characters (or size()).
inline qsizetype offsetAfter(const QString &s, qsizetype n)
{
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
    qsizetype pos = 0;
    for (qsizetype i = 0; i < n; ++i) { pos = f.toNextBoundary(); if (pos == -1) return s.size(); }
    return pos;
}
inline QString prefix(const QString &s, qsizetype n) { return s.left(offsetAfter(s, n)); }
inline QString suffix(const QString &s, qsizetype n)
{
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
    f.toEnd();
    qsizetype pos = s.size();
    for (qsizetype i = 0; i < n; ++i) { pos = f.toPreviousBoundary(); if (pos == -1) return s; }
    return s.mid(pos);
}
inline bool isSpaceOrTab(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }
inline QString trimmedSpacesAndTabs(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isSpaceOrTab(s[b])) ++b;
    while (e > b && isSpaceOrTab(s[e - 1])) --e;
    return s.mid(b, e - b);
}
}
