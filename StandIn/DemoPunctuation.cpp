#include "DemoPunctuation.h"

#include <QSet>
#include <QStringList>

bool DemoPunctuation::startsWithQuestionWord(const QString &utterance)
{
    static const QSet<QString> words = {
        QStringLiteral("what"),  QStringLiteral("how"),   QStringLiteral("why"),  QStringLiteral("when"),
        QStringLiteral("where"), QStringLiteral("who"),   QStringLiteral("which"), QStringLiteral("can"),
        QStringLiteral("could"), QStringLiteral("would"), QStringLiteral("do"),   QStringLiteral("does"),
        QStringLiteral("did"),   QStringLiteral("is"),    QStringLiteral("are"),  QStringLiteral("tell"),
    };
    const QStringList parts = utterance.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return false;
    QString first = parts.first().toLower();
    // "what's", "how's": the word before the apostrophe counts.
    const qsizetype apostrophe = first.indexOf(QLatin1Char('\''));
    if (apostrophe > 0)
        first.truncate(apostrophe);
    return words.contains(first);
}

QString DemoPunctuation::punctuate(const QString &utterance)
{
    QString text = utterance.simplified();
    if (!text.isEmpty() && startsWithQuestionWord(text) && !text.endsWith(QLatin1Char('?')))
        text.append(QLatin1Char('?'));
    return text;
}
