#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

#include <functional>

// Gives the long unbroken runs of a text places to wrap: a zero-width space
// (U+200B) once a run without a space grows past `longestRun` characters.
// Qt's line breaking looks at a whole unbroken run for every line it wraps
// it onto, so a 16,000-character word took half a second to lay out; longer
// words are rare and wrap anywhere anyway. A break goes only between grapheme
// clusters (QTextBoundaryFinder): never inside a letter with its marks, a
// surrogate pair, a flag or an emoji sequence joined by U+200D.
//
// Every view that gives a text such breaks uses this one piece.
class LongRuns
{
public:
    static constexpr qsizetype longestRun = 64;
    static constexpr QChar breakCharacter{0x200B};

    // `text` with breaks, its runs counted on from the text given before
    // (a block written piece by piece, one piece for each format).
    QString breakable(QStringView text);
    // Counts from nothing again (a new block).
    void reset()
    {
        m_run = 0;
        m_tail.clear();
    }

    // Calls `visit` with each grapheme cluster of `text` in order. A cluster
    // longer than `longestRun` (an endless chain of pictographs joined by
    // U+200D, which no font draws as one) is taken apart after each joiner,
    // and a part still that long between code points, never before a mark.
    static void forEachCluster(QStringView text, const std::function<void(QStringView)> &visit);

    // The text with breaks, counted from its start.
    static QString broken(QStringView text);
    // A shown text as written: without the breaks (nor any other zero-width space).
    static QString written(QString shown);

private:
    // Enough of the text before to tell whether a piece goes on with its
    // last cluster (a mark in another format; the count of flag letters).
    static constexpr qsizetype tailLength = 32;
    void keepTail(QStringView text);

    qsizetype m_run = 0;
    QString m_tail;
};
