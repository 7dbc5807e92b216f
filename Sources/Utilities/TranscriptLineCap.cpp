#include "TranscriptLineCap.h"

#include "TextMetrics.h"

QString TranscriptLineCap::note()
{
    return QStringLiteral(" (Line cut at 8,000 characters.)");
}

QString TranscriptLineCap::capped(const QString &text)
{
    if (text.size() <= characterLimit || spoken(text).size() < text.size())
        return text;
    // Cut between whole characters: never inside an emoji or a letter with its marks.
    return text.left(TextMetrics::wholeCharactersWithin(text, characterLimit)) + note();
}

QString TranscriptLineCap::spoken(const QString &text)
{
    const QString ending = note();
    const qsizetype kept = text.size() - ending.size();
    if (kept >= characterLimit - TextMetrics::cutLookBack && kept <= characterLimit && text.endsWith(ending))
        return text.left(kept);
    return text;
}
