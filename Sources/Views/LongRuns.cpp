#include "LongRuns.h"

#include <QTextBoundaryFinder>

namespace {

// Whether a run of this text may pass `longestRun` (then clusters are found):
// most text has a space well before.
bool mayNeedBreaks(QStringView text, qsizetype run, qsizetype longest)
{
    for (const QChar c : text) {
        if (c.isSpace() || c == LongRuns::breakCharacter)
            run = 0;
        else if (++run > longest)
            return true;
    }
    return false;
}

// A cluster too long for any font to draw as one, in parts.
void splitLongCluster(QStringView cluster, qsizetype longest, const std::function<void(QStringView)> &visit)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < cluster.size(); ++i) {
        const bool last = i + 1 == cluster.size();
        const QChar next = last ? QChar() : cluster.at(i + 1);
        const bool afterJoiner = cluster.at(i) == QChar(0x200D);
        const bool atCodePoint = !last && !next.isLowSurrogate() && !next.isMark();
        if (last || (atCodePoint && (afterJoiner || i + 1 - start >= longest))) {
            visit(cluster.sliced(start, i + 1 - start));
            start = i + 1;
        }
    }
}

} // namespace

void LongRuns::forEachCluster(QStringView text, const std::function<void(QStringView)> &visit)
{
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = clusters.toNextBoundary(); end > 0; end = clusters.toNextBoundary()) {
        const QStringView cluster = text.sliced(start, end - start);
        if (cluster.size() > longestRun)
            splitLongCluster(cluster, longestRun, visit);
        else
            visit(cluster);
        start = end;
    }
}

QString LongRuns::breakable(QStringView text)
{
    if (text.isEmpty())
        return {};
    if (!mayNeedBreaks(text, m_run, longestRun)) {
        for (const QChar c : text)
            m_run = c.isSpace() || c == breakCharacter ? 0 : m_run + 1;
        keepTail(text);
        return text.toString();
    }
    QString result;
    result.reserve(text.size() + text.size() / longestRun + 1);
    // Whether this piece starts a cluster or goes on with the last one given.
    bool mayBreakHere = true;
    if (!m_tail.isEmpty()) {
        const QString joined = m_tail + text.left(tailLength).toString();
        QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, joined);
        clusters.setPosition(m_tail.size());
        mayBreakHere = clusters.isAtBoundary();
    }
    forEachCluster(text, [&](QStringView cluster) {
        const QChar first = cluster.front();
        if (first.isSpace() || first == breakCharacter) {
            m_run = 0;
        } else {
            if (mayBreakHere && m_run > 0 && m_run + cluster.size() > longestRun) {
                result += breakCharacter;
                m_run = 0;
            }
            m_run += cluster.size();
        }
        result += cluster;
        mayBreakHere = true;
    });
    keepTail(text);
    return result;
}

void LongRuns::keepTail(QStringView text)
{
    m_tail = (m_tail + text.right(tailLength).toString()).right(tailLength);
}

QString LongRuns::broken(QStringView text)
{
    return LongRuns().breakable(text);
}

QString LongRuns::written(QString shown)
{
    return shown.remove(breakCharacter);
}
