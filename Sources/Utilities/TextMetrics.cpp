#include "TextMetrics.h"

#include <QTextBoundaryFinder>

#include <algorithm>

qsizetype TextMetrics::characterCount(QStringView text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

qsizetype TextMetrics::positionAfter(QStringView text, qsizetype count)
{
    if (count <= 0 || text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype position = 0;
    for (qsizetype taken = 0; taken < count; ++taken) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            break;
        position = next;
    }
    return position;
}

QString TextMetrics::prefix(QStringView text, qsizetype count)
{
    return text.left(positionAfter(text, count)).toString();
}

QString TextMetrics::suffix(QStringView text, qsizetype count)
{
    if (count <= 0 || text.isEmpty())
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype position = text.size();
    for (qsizetype taken = 0; taken < count; ++taken) {
        const qsizetype previous = finder.toPreviousBoundary();
        if (previous == -1)
            break;
        position = previous;
    }
    return text.mid(position).toString();
}

qsizetype TextMetrics::wholeCharactersWithin(QStringView text, qsizetype position)
{
    if (position >= text.size())
        return text.size();
    if (position <= 0)
        return 0;
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    clusters.setPosition(position);
    if (clusters.isAtBoundary())
        return position;
    return std::max<qsizetype>(0, clusters.toPreviousBoundary());
}
