#include "SpeakerDetector.h"

#include "GivenNames.h"
#include "TranscriptLine.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <utility>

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

// A title before a surname ("Dr. Smith", "Professor Lee"): the title and the
// name are the person's name together, never the title alone.
const QString &title()
{
    static const QString words = QStringLiteral(R"((?:(?<title>(?:Dr|Mr|Mrs|Ms|Mx|Prof)\.?|Doctor|Professor)\s+)?)");
    return words;
}

// How an introduction was made, which decides how sure it is and whom it names.
enum class Cue {
    // "I'm Dana", "I am Dana": the speaker, when the word is a given name.
    firstPerson,
    // "This is Dana": the speaker after a greeting ("Hi, this is Dana"), else
    // maybe a colleague ("…and this is Priya from design").
    thisIs,
    // "my name is Dana", "call me Dana", "I go by Dana", "This is Raj
    // speaking": the speaker, by any name, since nothing else is said so.
    namedAs,
    // "Tom here", "Dana Lee speaking": the speaker, when the word is a given name.
    nameFirst,
};

struct Pattern
{
    QRegularExpression expression;
    Cue cue;
};

// The introductions, cue words in any case, the name as transcribed (a name
// is told from common words by its capitals and by the list of given names).
const std::array<Pattern, 4> &introductionPatterns()
{
    static const std::array<Pattern, 4> patterns = [] {
        const auto options = QRegularExpression::UseUnicodePropertiesOption;
        const QString name = title() + QStringLiteral("(?<name>") + fullName() + QStringLiteral(")");
        // The name alone in its clause, then the cue, then the clause ends:
        // "Tom here, sorry I'm late", not "Budget here is tight".
        const QString cueEnd = QStringLiteral(R"((?=\s*(?:$|[.!?;:,\x{2014}\x{2013}]|\s-\s|\s(?i:from|with|at|on)\b)))");
        return std::array<Pattern, 4>{
            Pattern{QRegularExpression(clauseStart() + QStringLiteral(R"((?i:i'm|i am)\s+)") + name + clauseEnd(), options),
                    Cue::firstPerson},
            Pattern{QRegularExpression(clauseStart() + QStringLiteral(R"((?i:this is)\s+)") + name
                                           + clauseEnd(),
                                       options),
                    Cue::thisIs},
            Pattern{QRegularExpression(QStringLiteral(R"((?i:\bmy name(?:'s| is)|\bcall me|\bi go by)\s+)") + name
                                           + clauseEnd(),
                                       options),
                    Cue::namedAs},
            Pattern{QRegularExpression(clauseStart() + name + QStringLiteral(R"(\s+(?i:here|speaking))") + cueEnd, options),
                    Cue::nameFirst},
        };
    }();
    return patterns;
}

// Common words written with a capital that the patterns catch: articles,
// pronouns, greetings, fillers, days and months, a company's departments and
// the like. They end a name ("Sarah Chen From…") and are never one, even
// where the cue leaves no doubt ("Call me Tomorrow"); some given names are
// among them ("May", "June").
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

// A given name as the list has it; a double name by its first part
// ("Mary-Jane" is a Mary).
bool isGivenName(const QString &word)
{
    const GivenNames &names = GivenNames::installed();
    if (names.contains(word))
        return true;
    const qsizetype hyphen = word.indexOf(QLatin1Char('-'));
    return hyphen > 0 && names.contains(QStringView(word).left(hyphen));
}

// The person a match names, or empty when it names nobody for sure. The name
// is the run of name words the match starts with ("Sarah Chen From" gives
// "Sarah Chen"); before "here" or "speaking" every word must be one ("Budget
// Security here" names nobody). After a title any surname will do ("Dr.
// Smith"); without one the first word must be a given name ("I'm Canadian",
// "This is Excel" name nobody) unless the cue leaves no doubt.
QString personIn(const QRegularExpressionMatch &match, Cue cue, bool followedBySpeaking)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    const QStringList words = match.captured(u"name").split(spaces, Qt::SkipEmptyParts);
    qsizetype count = 0;
    while (count < words.size() && looksLikeName(words.at(count)))
        ++count;
    if (count == 0 || (cue == Cue::nameFirst && count != words.size()))
        return {};
    const QString name = words.mid(0, count).join(QLatin1Char(' '));
    const QString titleWord = match.captured(u"title");
    if (!titleWord.isEmpty())
        return titleWord + QLatin1Char(' ') + name;
    const bool unmistakable = cue == Cue::namedAs || (cue == Cue::thisIs && followedBySpeaking);
    if (!unmistakable && !isGivenName(words.first()))
        return {};
    return name;
}

struct Introduction
{
    qsizetype position = 0;
    QString name;
    // Whether the speaker of the line introduced themselves; otherwise they
    // may be presenting someone else.
    bool self = false;
};

// Whether the sentence before `position` opens with a greeting: "Hi, this is
// Dana" is how a speaker names themselves, "Everyone, this is Priya" how
// they present a colleague.
bool greetingOpens(const QString &text, qsizetype position)
{
    static const QRegularExpression greeting(
        QStringLiteral(R"((?:^|[.!?]\s+)(?i:hi|hello|hey|good (?:morning|afternoon|evening))\b[^.!?]*$)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return greeting.match(QStringView(text).left(position)).hasMatch();
}

// The introductions on one line, in the order they were said.
QList<Introduction> introductionsIn(const QString &text)
{
    static const QRegularExpression speakingNext(QStringLiteral(R"(^\s+(?i:speaking)\b)"));
    static const QRegularExpression joinedOn(QStringLiteral(R"(\b(?i:and|also)\b)"));
    QList<std::pair<Introduction, Cue>> found;
    for (const Pattern &pattern : introductionPatterns()) {
        if (!pattern.expression.isValid())
            continue;
        auto matches = pattern.expression.globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            const qsizetype end = match.capturedEnd(u"name");
            const bool speaking = speakingNext.match(QStringView(text).mid(end)).hasMatch();
            const QString name = personIn(match, pattern.cue, speaking);
            if (name.size() < 2 || name.size() > 30)
                continue;
            Introduction introduction{match.capturedStart(), name, pattern.cue != Cue::thisIs};
            if (pattern.cue == Cue::thisIs) {
                // "…and this is Priya" presents someone; "Hi, this is Dana"
                // and "This is Raj speaking" name the speaker.
                const QStringView lead =
                    QStringView(text).mid(match.capturedStart(), match.capturedStart(u"name") - match.capturedStart());
                introduction.self =
                    speaking || (greetingOpens(text, match.capturedStart(u"name")) && !joinedOn.match(lead).hasMatch());
            }
            found.append({introduction, pattern.cue});
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto &a, const auto &b) { return a.first.position < b.first.position; });
    QList<Introduction> introductions;
    for (const auto &[introduction, cue] : found) {
        // Once the speaker has been named, "this is …" presents someone else.
        if (cue == Cue::thisIs && !introductions.isEmpty()) {
            Introduction other = introduction;
            other.self = false;
            introductions.append(other);
        } else {
            introductions.append(introduction);
        }
    }
    return introductions;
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
        const QList<Introduction> introductions = introductionsIn(spokenText(line));
        if (line.contains(selfTag)) {
            // The user's own introduction names the user; a colleague they
            // present is not the user. Two names for themselves on one line
            // leave it unsure, and unsure names nobody.
            QStringList own;
            for (const Introduction &introduction : introductions) {
                if (introduction.self && !own.contains(introduction.name))
                    own.append(introduction.name);
            }
            if (own.size() == 1)
                map.selfName = own.first();
            continue;
        }
        // Everyone the other side introduces speaks on its channel.
        for (const Introduction &introduction : introductions) {
            if (!map.otherNames.contains(introduction.name))
                map.otherNames.append(introduction.name);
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
