#include "SpeakerDetector.h"

#include "TranscriptLine.h"

#include <QRegularExpression>
#include <QSet>

#include <array>

namespace {

constexpr qsizetype kWindow = 200;

const std::array<QRegularExpression, 4> &introductionPatterns()
{
    const auto options = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;
    static const std::array<QRegularExpression, 4> patterns = {
        QRegularExpression(QStringLiteral(R"((?:hi|hello|hey)[\s,]*(?:i'm|i am|this is)\s+(\w+(?:\s+\w+)?))"), options),
        QRegularExpression(QStringLiteral(R"(my name is\s+(\w+(?:\s+\w+)?))"), options),
        QRegularExpression(QStringLiteral(R"((\w+(?:\s+\w+)?)\s+(?:speaking|here))"), options),
        QRegularExpression(QStringLiteral(R"((?:call me|i go by)\s+(\w+))"), options),
    };
    return patterns;
}

bool isStopWord(const QString &lowered)
{
    static const QSet<QString> stopWords = {QStringLiteral("the"),   QStringLiteral("this"), QStringLiteral("that"),
                                            QStringLiteral("here"),  QStringLiteral("there"), QStringLiteral("just"),
                                            QStringLiteral("also"),  QStringLiteral("well")};
    return stopWords.contains(lowered);
}

// Every word with its first letter upper case and the rest lower case.
QString capitalizeWords(const QString &text)
{
    QString result = text.toLower();
    bool atWordStart = true;
    for (auto &c : result) {
        if (c.isSpace()) {
            atWordStart = true;
        } else if (atWordStart) {
            c = c.toUpper();
            atWordStart = false;
        }
    }
    return result;
}

} // namespace

SpeakerDetector::SpeakerMap SpeakerDetector::detectSpeakers(const QStringList &lines, const QString &selfLabel)
{
    SpeakerMap map{{}, selfLabel};
    const QString selfTag = QLatin1Char('[') + selfLabel + QLatin1Char(']');
    for (qsizetype i = std::max<qsizetype>(0, lines.size() - kWindow); i < lines.size(); ++i) {
        const QString &line = lines[i];
        const bool isSelf = line.contains(selfTag);
        const QString lowered = line.toLower();
        for (const auto &pattern : introductionPatterns()) {
            if (!pattern.isValid())
                continue;
            const auto match = pattern.match(lowered);
            if (!match.hasMatch() || match.capturedStart(1) < 0)
                continue;
            const QString candidate = capitalizeWords(match.captured(1));
            if (isStopWord(candidate.toLower()) || candidate.size() < 2 || candidate.size() > 30)
                continue;
            if (isSelf)
                map.selfName = candidate;
            else if (!map.otherNames.contains(candidate))
                map.otherNames.append(candidate);
        }
    }
    return map;
}

QString SpeakerDetector::applyNames(const QString &transcript, const SpeakerMap &map, const QString &selfLabel)
{
    QString result = transcript;
    if (map.selfName != selfLabel)
        result.replace(QLatin1Char('[') + selfLabel + QLatin1Char(']'), QLatin1Char('[') + map.selfName + QLatin1Char(']'));
    if (!map.otherNames.isEmpty())
        result.replace(QLatin1Char('[') + TranscriptLine::participantLabel() + QLatin1Char(']'),
                       QLatin1Char('[') + map.otherNames.first() + QLatin1Char(']'));
    return result;
}
