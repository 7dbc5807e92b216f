#include "TranscriptLineCap.h"

#include <QTextBoundaryFinder>

QString TranscriptLineCap::note()
{
    return QStringLiteral(" (Line cut at 8,000 characters.)");
}

QString TranscriptLineCap::capped(const QString &text)
{
    if (text.size() <= characterLimit)
        return text;
    // Cut between whole characters: never inside an emoji or a letter with its marks.
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    clusters.setPosition(characterLimit);
    qsizetype kept = characterLimit;
    if (!clusters.isAtBoundary())
        kept = std::max<qsizetype>(0, clusters.toPreviousBoundary());
    return text.left(kept) + note();
}
