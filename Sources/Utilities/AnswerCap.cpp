#include "AnswerCap.h"

#include <algorithm>

QString AnswerCap::note()
{
    return QStringLiteral("\n\n(Answer cut at 16,000 characters.)");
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
