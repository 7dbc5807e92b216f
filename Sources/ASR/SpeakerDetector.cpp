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

// Words that a pattern catches around an introduction but that are never a
// name: articles, pronouns, greetings, fillers and the like ("OK here is my
// answer", "We are here", "Hi, I'm just checking in").
bool isStopWord(const QString &word)
{
    static const QSet<QString> stopWords = [] {
        QSet<QString> words;
        for (const char *word :
             {// articles, conjunctions, pronouns
              "a", "an", "the", "and", "or", "but", "so", "if", "as", "i", "me", "my", "we", "us", "our", "you", "your",
              "they", "them", "their", "he", "him", "his", "she", "her", "it", "its", "this", "that", "these", "those",
              "who", "what", "which", "where", "when", "why", "how", "everyone", "everybody", "anyone", "anybody",
              "someone", "somebody", "nobody", "people", "all", "some", "any", "none", "nothing", "something",
              "anything", "everything", "one", "guys", "folks", "team",
              // greetings, answers and fillers
              "hi", "hello", "hey", "welcome", "thanks", "thank", "please", "sorry", "ok", "okay", "yes", "yeah", "yep",
              "no", "nope", "sure", "right", "alright", "fine", "good", "great", "cool", "well", "um", "uh", "er", "ah",
              "oh", "hmm", "like", "actually", "basically", "really", "just", "also", "still", "only", "even", "again",
              "always", "never", "now", "then", "today", "tomorrow", "tonight", "yesterday", "morning", "afternoon",
              "evening",
              // words a cue ("here", "speaking") often follows
              "here", "there", "over", "in", "out", "up", "down", "around", "back", "from", "to", "at", "on", "for",
              "with", "by", "of", "is", "am", "are", "was", "were", "be", "been", "being", "not", "too", "very",
              "come", "get", "go", "going", "getting", "look", "looking", "see", "wait", "stay", "stop", "start",
              "checking", "calling", "joining", "speaking", "done", "ready", "glad", "happy", "new", "first", "last",
              "next"})
            words.insert(QString::fromLatin1(word));
        return words;
    }();
    return stopWords.contains(word.toLower());
}

// A word as a name is written: starting with a letter that is not lower case
// as transcribed (a capital, or a script without case).
bool looksLikeName(const QString &word)
{
    return !word.isEmpty() && word.at(0).isLetter() && !word.at(0).isLower() && !isStopWord(word);
}

// The name in what a pattern caught: its words as transcribed, without the
// ones next to the name that are none. `nameLast`: the name ends the catch
// ("This is Raj speaking" catches "is Raj"), else it starts it ("Hi, I'm
// Sarah and…" catches "Sarah and"). Empty when no word is a name.
QString nameIn(const QString &caught, bool nameLast)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QStringList words = caught.split(spaces, Qt::SkipEmptyParts);
    if (nameLast) {
        qsizetype first = words.size();
        while (first > 0 && looksLikeName(words.at(first - 1)))
            --first;
        words = words.mid(first);
    } else {
        qsizetype count = 0;
        while (count < words.size() && looksLikeName(words.at(count)))
            ++count;
        words = words.mid(0, count);
    }
    return words.join(QLatin1Char(' '));
}

} // namespace

SpeakerDetector::SpeakerMap SpeakerDetector::detectSpeakers(const QStringList &lines, const QString &selfLabel)
{
    SpeakerMap map{{}, selfLabel};
    const QString selfTag = QLatin1Char('[') + selfLabel + QLatin1Char(']');
    for (qsizetype i = std::max<qsizetype>(0, lines.size() - kWindow); i < lines.size(); ++i) {
        const QString &line = lines[i];
        const bool isSelf = line.contains(selfTag);
        for (qsizetype index = 0; index < qsizetype(introductionPatterns().size()); ++index) {
            const QRegularExpression &pattern = introductionPatterns()[size_t(index)];
            if (!pattern.isValid())
                continue;
            // Matched as transcribed (the patterns ignore case): a name is
            // told from common words by its capitals.
            const auto match = pattern.match(line);
            if (!match.hasMatch() || match.capturedStart(1) < 0)
                continue;
            // The third pattern names the speaker before its cue ("… speaking").
            const QString candidate = nameIn(match.captured(1), index == 2);
            if (candidate.size() < 2 || candidate.size() > 30)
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
