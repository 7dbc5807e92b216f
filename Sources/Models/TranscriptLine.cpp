#include "TranscriptLine.h"

#include "DateStyles.h"

QString TranscriptLine::participantLabel()
{
    return QStringLiteral("Participant");
}

QString TranscriptLine::timeTag(const QDateTime &writtenAt)
{
    QString tag = DateStyles::mediumTime(writtenAt);
    // No locale format holds a bracket, but a stray one would make the line unreadable.
    tag.replace(QLatin1Char(']'), QLatin1Char(')'));
    return tag;
}

QString TranscriptLine::compose(const QDateTime &writtenAt, const QString &speaker, const QString &text)
{
    return QLatin1Char('[') + timeTag(writtenAt) + QLatin1String("] [") + speaker + QLatin1String("] ") + text;
}
