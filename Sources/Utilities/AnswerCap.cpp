#include "AnswerCap.h"

#include "TextMetrics.h"

#include <algorithm>

QString AnswerCap::note()
{
    return QStringLiteral("\n\n") + noteText();
}

QString AnswerCap::noteText()
{
    return QStringLiteral("(Answer cut at 16,000 characters.)");
}

qsizetype AnswerCap::takenLength(const QString &piece, qsizetype used)
{
    // The character at the limit is at most a surrogate pair.
    return std::min(piece.size(), std::max<qsizetype>(0, characterLimit - used) + 2);
}

QString AnswerCap::capped(const QString &text)
{
    if (text.size() <= characterLimit || split(text).isCut)
        return text;
    return text.left(TextMetrics::wholeCharactersWithin(text, characterLimit)) + note();
}

AnswerCap::Parts AnswerCap::split(const QString &text)
{
    // Only a cut leaves the note after about this many characters (fewer
    // where the limit falls inside an emoji, which goes whole); an answer
    // that merely ends with the same words is shorter. One of that length
    // shows its last words as the note, which reads the same.
    const QString ending = note();
    const qsizetype kept = text.size() - ending.size();
    if (kept >= characterLimit - TextMetrics::cutLookBack && kept <= characterLimit && text.endsWith(ending))
        return {text.left(kept), true};
    return {text, false};
}
