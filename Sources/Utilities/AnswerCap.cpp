#include "AnswerCap.h"

#include <algorithm>

QString AnswerCap::note()
{
    return QStringLiteral("\n\n") + noteText();
}

QString AnswerCap::noteText()
{
    return QStringLiteral("(Answer cut at 16,000 characters.)");
}

qsizetype AnswerCap::cappedLength()
{
    return characterLimit + note().size();
}

qsizetype AnswerCap::fittingLength(const QString &piece, qsizetype used)
{
    const qsizetype room = std::max<qsizetype>(0, characterLimit - used);
    if (piece.size() <= room)
        return piece.size();
    qsizetype length = room;
    // A character outside the basic plane stays whole or goes whole.
    if (length > 0 && piece.at(length - 1).isHighSurrogate())
        --length;
    return length;
}

QString AnswerCap::capped(const QString &text)
{
    if (text.size() <= cappedLength())
        return text;
    return text.left(fittingLength(text, 0)) + note();
}

AnswerCap::Parts AnswerCap::split(const QString &text)
{
    // Only a cut leaves the note after this many characters (one less where
    // the limit falls inside a surrogate pair); an answer that merely ends
    // with the same words is shorter. One of exactly that length shows its
    // last words as the note, which reads the same.
    const QString ending = note();
    const qsizetype kept = text.size() - ending.size();
    if (kept >= characterLimit - 1 && kept <= characterLimit && text.endsWith(ending))
        return {text.left(kept), true};
    return {text, false};
}
