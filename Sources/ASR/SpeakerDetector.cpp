#include "SpeakerDetector.h"

#include "TranscriptLine.h"

#include <QRegularExpression>
#include <QSet>

#include <array>

namespace {

constexpr qsizetype kWindow = 200;

// One word of a person's name as transcribed: a capital (or a letter of a
// script without case) then letters, parts joined by an apostrophe or a
// hyphen ("O'Brien", "Mary-Jane"). No digits ("Q3", "Agent 47").
const QString &nameWord()
{
    static const QString word = QStringLiteral(R"((?:\p{Lu}|\p{Lo})\p{L}*(?:['\-](?:\p{Lu}|\p{Lo}|\p{Ll})\p{L}*)*)");
    return word;
}

// Up to three name words: "Dana", "Sarah Chen", "Mary Jane Watson".
const QString &fullName()
{
    static const QString name = QStringLiteral("(%1(?:\\s+%1){0,2})").arg(nameWord());
    return name;
}

// Where a clause starts: the line's start, after a sentence's or clause's
// punctuation, or after a greeting ("Hi, I'm…", "Hello this is…"), with a
// filler or a conjunction on the way ("And this is…", "Yes, Tom here").
const QString &clauseStart()
{
    static const QString start = QStringLiteral(R"((?:^|[.!?;:,\x{2014}\x{2013}]\s*|(?i:\b(?:hi|hello|hey)\b[\s,]*(?:(?:everyone|everybody|all|folks|there|guys)\b[\s,]*)?))(?i:(?:and|so|well|ok|okay|um|uh|oh|yes|yeah)\b[\s,]*)?)");
    return start;
}

// What may follow a name that a cue introduced: the clause ends, or the
// introduction goes on ("from the board", "and I lead…", "speaking").
const QString &clauseEnd()
{
    static const QString end = QStringLiteral(R"((?=\s*(?:$|[.!?;:,\x{2014}\x{2013}]|\s-\s|\s(?i:from|with|at|and|on|speaking|here|calling|joining|again)\b)))");
    return end;
}

// The introductions: "(Hi,) I'm Dana", "This is Priya", "my name is Priya",
// "Tom here", "Dana Lee speaking", "call me Sam". Cue words in any case, the
// name as transcribed (a name is told from common words by its capitals).
const std::array<QRegularExpression, 4> &introductionPatterns()
{
    static const std::array<QRegularExpression, 4> patterns = [] {
        const auto options = QRegularExpression::UseUnicodePropertiesOption;
        const QString introduced = QStringLiteral(R"((?i:i'm|i am|this is)\s+)");
        const QString myName = QStringLiteral(R"((?i:\bmy name(?:'s| is))\s+)");
        // The name alone in its clause, then the cue, then the clause ends:
        // "Tom here, sorry I'm late", not "Budget here is tight".
        const QString cue = QStringLiteral(R"(\s+(?i:here|speaking))");
        const QString cueEnd = QStringLiteral(R"((?=\s*(?:$|[.!?;:,\x{2014}\x{2013}]|\s-\s|\s(?i:from|with|at|on)\b)))");
        const QString callMe = QStringLiteral(R"((?i:\b(?:call me|i go by))\s+)");
        std::array<QRegularExpression, 4> made;
        made[0] = QRegularExpression(clauseStart() + introduced + fullName() + clauseEnd(), options);
        made[1] = QRegularExpression(myName + fullName() + clauseEnd(), options);
        made[2] = QRegularExpression(clauseStart() + fullName() + cue + cueEnd, options);
        made[3] = QRegularExpression(callMe + fullName() + clauseEnd(), options);
        return made;
    }();
    return patterns;
}

// Capitalised words that the patterns catch but that are no person's name:
// articles, pronouns, greetings, fillers, days and months, a company's
// departments and the like ("Budget here is…", "Monday here works",
// "We have Microsoft here today", "This is Zoom").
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
              "anything", "everything", "one", "guys", "folks", "team", "i'm", "it's", "that's", "here's", "there's",
              "we're", "you're", "they're",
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
              "next", "generally", "broadly", "strictly", "technically", "honestly", "frankly", "personally",
              // days, months, quarters
              "monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday", "january", "february",
              "march", "april", "may", "june", "july", "august", "september", "october", "november", "december",
              "week", "month", "quarter", "year",
              // a company's topics and departments
              "budget", "security", "pricing", "price", "cost", "costs", "sales", "marketing", "legal", "finance",
              "engineering", "support", "product", "design", "data", "revenue", "growth", "hiring", "compliance",
              "privacy", "operations", "management", "leadership", "timing", "scope", "risk", "code",
              "infrastructure", "platform", "customer", "customers", "client", "clients", "company", "board",
              "office", "headquarters", "contract", "deal", "plan", "proposal", "demo", "meeting", "call",
              // tools and firms heard in calls
              "microsoft", "google", "zoom", "teams", "slack", "apple", "amazon", "aws", "azure", "webex", "jira",
              "github", "salesforce"})
            words.insert(QString::fromLatin1(word));
        return words;
    }();
    return stopWords.contains(word.toLower());
}

// A word of a person's name: written with a capital (not all capitals, as
// "CEO" or "OK" are) and no common word.
bool looksLikeName(const QString &word)
{
    if (word.isEmpty() || !word.at(0).isLetter() || word.at(0).isLower() || isStopWord(word))
        return false;
    qsizetype upper = 0;
    for (const QChar c : word)
        upper += c.isUpper() ? 1 : 0;
    return word.size() == 1 || upper < word.size();
}

// The name in what a pattern caught. `whole`: every word must be a name
// ("Budget Security here" names nobody), else the name is the run of name
// words it starts with ("Sarah Chen From" gives "Sarah Chen"). Empty when
// no word is a name.
QString nameIn(const QString &caught, bool whole)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    const QStringList words = caught.split(spaces, Qt::SkipEmptyParts);
    qsizetype count = 0;
    while (count < words.size() && looksLikeName(words.at(count)))
        ++count;
    if (whole && count != words.size())
        return {};
    return words.mid(0, count).join(QLatin1Char(' '));
}

// What was said on a line, without its time and speaker tags, with the
// typographic apostrophe written as the plain one.
QString spokenText(const QString &line)
{
    static const QRegularExpression tags(QStringLiteral(R"(^\s*(?:\[[^\]]*\]\s*)*)"));
    QString text = line;
    text.remove(tags);
    text.replace(QChar(0x2019), QLatin1Char('\''));
    return text;
}

} // namespace

SpeakerDetector::SpeakerMap SpeakerDetector::detectSpeakers(const QStringList &lines, const QString &selfLabel)
{
    SpeakerMap map{{}, selfLabel};
    const QString selfTag = QLatin1Char('[') + selfLabel + QLatin1Char(']');
    for (qsizetype i = std::max<qsizetype>(0, lines.size() - kWindow); i < lines.size(); ++i) {
        const QString &line = lines[i];
        const bool isSelf = line.contains(selfTag);
        const QString text = spokenText(line);
        for (qsizetype index = 0; index < qsizetype(introductionPatterns().size()); ++index) {
            const QRegularExpression &pattern = introductionPatterns()[size_t(index)];
            if (!pattern.isValid())
                continue;
            auto matches = pattern.globalMatch(text);
            while (matches.hasNext()) {
                const auto match = matches.next();
                // The name before its cue ("… here") is the whole clause.
                const QString candidate = nameIn(match.captured(1), index == 2);
                if (candidate.size() < 2 || candidate.size() > 30)
                    continue;
                if (isSelf)
                    map.selfName = candidate;
                else if (!map.otherNames.contains(candidate))
                    map.otherNames.append(candidate);
            }
        }
    }
    return map;
}

QString SpeakerDetector::applyNames(const QString &transcript, const SpeakerMap &map, const QString &selfLabel)
{
    QString result = transcript;
    if (map.selfName != selfLabel)
        result.replace(QLatin1Char('[') + selfLabel + QLatin1Char(']'), QLatin1Char('[') + map.selfName + QLatin1Char(']'));
    // The other side's lines share one label: with one name introduced there
    // they are that person's; with several, whose line is whose is unknown,
    // and they keep the label rather than carry a wrong name.
    if (map.otherNames.size() == 1)
        result.replace(QLatin1Char('[') + TranscriptLine::participantLabel() + QLatin1Char(']'),
                       QLatin1Char('[') + map.otherNames.first() + QLatin1Char(']'));
    return result;
}
