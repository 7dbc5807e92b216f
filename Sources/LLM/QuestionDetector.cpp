#include "QuestionDetector.h"

#include "WordTokenizer.h"

#include <QRegularExpression>
#include <QSet>

namespace {

const QStringList &starters()
{
    static const QStringList list = {
        QStringLiteral("what"),        QStringLiteral("how"),         QStringLiteral("why"),
        QStringLiteral("when"),        QStringLiteral("where"),       QStringLiteral("who"),
        QStringLiteral("which"),       QStringLiteral("can you"),     QStringLiteral("could you"),
        QStringLiteral("would you"),   QStringLiteral("tell me"),     QStringLiteral("describe"),
        QStringLiteral("explain"),     QStringLiteral("walk me through"), QStringLiteral("give me an example"),
        QStringLiteral("have you"),    QStringLiteral("do you"),      QStringLiteral("did you"),
        QStringLiteral("are you"),     QStringLiteral("is there"),    QStringLiteral("what's your"),
        QStringLiteral("how do you"),  QStringLiteral("how would you"), QStringLiteral("how did you"),
    };
    return list;
}

const QStringList &interviewPhrases()
{
    static const QStringList list = {
        QStringLiteral("experience with"), QStringLiteral("approach to"),  QStringLiteral("biggest challenge"),
        QStringLiteral("strength"),        QStringLiteral("weakness"),     QStringLiteral("leadership style"),
        QStringLiteral("example of"),      QStringLiteral("situation where"), QStringLiteral("time when"),
        QStringLiteral("handle"),          QStringLiteral("prioritize"),   QStringLiteral("strategy for"),
        QStringLiteral("thoughts on"),     QStringLiteral("opinion on"),   QStringLiteral("deal with"),
    };
    return list;
}

bool containsAny(const QString &text, const QStringList &candidates)
{
    for (const QString &candidate : candidates) {
        if (text.contains(candidate))
            return true;
    }
    return false;
}

// Words of at least three letters, marks or numbers.
QSet<QString> wordSet(const QString &text)
{
    const QStringList words = WordTokenizer::words(text, 3);
    return QSet<QString>(words.cbegin(), words.cend());
}

} // namespace

double QuestionDetector::similarity(const QString &a, const QString &b)
{
    const QSet<QString> first = wordSet(a);
    const QSet<QString> second = wordSet(b);
    if (first.isEmpty() || second.isEmpty())
        return 0;
    qsizetype shared = 0;
    for (const QString &word : first) {
        if (second.contains(word))
            ++shared;
    }
    const qsizetype unionSize = first.size() + second.size() - shared;
    return double(shared) / double(unionSize);
}

std::optional<QuestionDetector::DetectedQuestion>
QuestionDetector::detect(const QStringList &recentLines, const std::optional<QList<InterviewQuestion>> &predictedQuestions,
                         const QString &selfLabel)
{
    static const QRegularExpression prefix(QStringLiteral("^\\[.*?\\]\\s*\\[.*?\\]\\s*(.*)$"));
    const QString ownTag = QLatin1Char('[') + selfLabel + QLatin1Char(']');

    const QStringList window = recentLines.mid(std::max<qsizetype>(0, recentLines.size() - 10));
    QStringList others;
    for (const QString &line : window) {
        if (!line.contains(ownTag))
            others.append(line);
    }
    others = others.mid(std::max<qsizetype>(0, others.size() - 3));

    QStringList texts;
    for (const QString &line : others) {
        const QRegularExpressionMatch match = prefix.match(line);
        texts.append(match.hasMatch() ? match.captured(1) : line);
    }
    const QString joined = texts.join(QLatin1Char(' '));
    if (joined.isEmpty())
        return std::nullopt;

    double score = joined.contains(QLatin1Char('?')) ? 0.5 : 0.0;
    const QString lower = joined.toLower();
    if (containsAny(lower, starters()))
        score += 0.3;
    if (containsAny(lower, interviewPhrases()))
        score += 0.2;
    if (score < 0.5)
        return std::nullopt;

    DetectedQuestion result;
    result.text = joined.trimmed();
    result.confidence = std::min(score, 1.0);
    if (predictedQuestions && !predictedQuestions->isEmpty()) {
        double best = 0;
        for (const InterviewQuestion &prediction : *predictedQuestions) {
            const double value = similarity(joined, prediction.question());
            if (value > 0.15 && value > best) {
                best = value;
                result.matchedPrediction = prediction;
            }
        }
        if (result.matchedPrediction)
            result.matchScore = best;
    }
    return result;
}
