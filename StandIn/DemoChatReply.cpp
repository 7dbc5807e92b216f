#include "DemoChatReply.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

const QString kTranscriptHeading = QStringLiteral("CONVERSATION CONTEXT (RECENT TRANSCRIPT):\n");
const QString kRespondTo = QStringLiteral("The user needs to respond to: ");
const QString kNotAModel = QStringLiteral("Local stand-in reply: no language model was asked.");
const QString kNotAModelNote = QStringLiteral("_Written by the local stand-in, not by a language model._");

QString utf8(const std::string &text)
{
    return QString::fromStdString(text);
}

std::string std8(const QString &text)
{
    return text.toStdString();
}

// A line quoted in a reply: one line, at most 80 characters, cut at a word.
QString quoted(const QString &line)
{
    QString text = line.simplified();
    constexpr qsizetype limit = 80;
    if (text.size() > limit) {
        text.truncate(limit);
        const qsizetype space = text.lastIndexOf(QLatin1Char(' '));
        if (space > limit / 2)
            text.truncate(space);
        text += QChar(0x2026);
    }
    return QChar(0x201C) + text + QChar(0x201D);
}

bool isQuestion(const QString &line)
{
    return line.trimmed().endsWith(QLatin1Char('?'));
}

// Glanceable: the first line is the headline, then dash bullets.
QString glanceable(const QString &headline, const QStringList &bullets)
{
    QString text = headline;
    for (const QString &bullet : bullets)
        text += QStringLiteral("\n- ") + bullet;
    return text;
}

QString realtimeAdvice(const QString &line)
{
    if (line.isEmpty())
        return glanceable(QStringLiteral("Listen for their next question before you speak."), {kNotAModel});
    if (isQuestion(line))
        return glanceable(QStringLiteral("Answer their question in one sentence, then give one example."),
                          {QStringLiteral("They asked: ") + quoted(line), kNotAModel});
    return glanceable(QStringLiteral("Confirm what you heard, then ask what matters most to them."),
                      {QStringLiteral("They said: ") + quoted(line), kNotAModel});
}

QString responseAdvice(const QString &query, const QString &line)
{
    const QString about = query.isEmpty() ? line : query;
    if (about.isEmpty())
        return glanceable(QStringLiteral("Thanks for that. Could you tell me a little more about what you need?"),
                          {kNotAModel});
    if (isQuestion(about))
        return glanceable(QStringLiteral("Good question. Let me answer it directly and give you one concrete example."),
                          {QStringLiteral("About: ") + quoted(about), kNotAModel});
    return glanceable(QStringLiteral("Let me make sure I understood that correctly before I go on."),
                      {QStringLiteral("About: ") + quoted(about), kNotAModel});
}

QString followUps(const QString &line)
{
    QString text = QStringLiteral("## Follow-up questions (local stand-in)\n\n"
                                  "1. What would success look like for you in the first 90 days?\n"
                                  "2. Who else should be part of the next conversation?\n");
    if (!line.isEmpty())
        text += QStringLiteral("3. Could you say more about ") + quoted(line) + QStringLiteral("?\n");
    return text + QStringLiteral("\n") + kNotAModelNote;
}

QString minutes(const QString &line)
{
    QString text = QStringLiteral("## Meeting minutes (local stand-in)\n\n");
    text += line.isEmpty() ? QStringLiteral("Nothing was said on the call.\n\n")
                           : QStringLiteral("**Last point discussed:** ") + quoted(line) + QStringLiteral("\n\n");
    text += QStringLiteral("### Action items\n\n- Read the transcript of this call: it is stored with these minutes.\n\n");
    return text + QStringLiteral("_Written by the local stand-in, not by a language model: it records only the last "
                                 "point of the call._");
}

QString jobAnalysis()
{
    return QStringLiteral("## Job analysis (local stand-in)\n\n"
                          "- Read the job description for the three problems this hire should solve.\n"
                          "- Prepare one short story with a number in it for each.\n\n")
        + kNotAModelNote;
}

QString legacyJobAnalysis()
{
    return QStringLiteral("[STRATEGIC CHALLENGES]\n- Not analysed: this answer comes from the local stand-in, not a "
                          "language model.\n\n"
                          "[STAR PROMPTS]\n- Tell me about a project you led from start to finish.\n\n"
                          "[REGULATORY MAPPING]\n- None identified by the local stand-in.\n\n"
                          "[EXECUTIVE TONE]\nRisk-Focused\n\n"
                          "[COMPANY INTEL]\nNot analysed by the local stand-in.\n\n"
                          "[COMPENSATION INTEL]\nNot analysed by the local stand-in.");
}

// The job description of a structured-analysis prompt: between the
// request's opening line and its list of what to extract.
QString analysedJobDescription(const QString &userText)
{
    static const QString opening = QStringLiteral("Analyze this Job Description for the target role:\n\n");
    static const QString closing = QStringLiteral("\n\nExtract:\n1. strategicChallenges:");
    const qsizetype at = userText.indexOf(opening);
    const qsizetype start = at < 0 ? 0 : at + opening.size();
    const qsizetype end = userText.lastIndexOf(closing);
    return userText.mid(start, end < start ? -1 : end - start);
}

// Every line end the text may use, so a title never runs into its next line.
QStringList textLines(const QString &text)
{
    static const QRegularExpression ends(QStringLiteral("\r\n|[\n\r\v\f\\x{85}\\x{2028}\\x{2029}]"));
    return text.split(ends);
}

QString firstLine(const QString &text)
{
    for (const QString &line : textLines(text)) {
        const QString simplified = line.simplified();
        if (!simplified.isEmpty())
            return simplified;
    }
    return {};
}

// A stated pay range: a currency sign or code with two amounts.
std::optional<QString> salaryRange(const QString &text)
{
    static const QString amount = QStringLiteral("\\d(?:[\\d,.]*\\d)?\\s?[kK]?");
    static const QString to = QStringLiteral("\\s*(?:-|\\x{2013}|\\x{2014}|to)\\s*");
    static const QString code = QStringLiteral("(?:USD|EUR|GBP|CAD|AUD)");
    static const QRegularExpression range(
        QStringLiteral("[$\\x{20AC}\\x{A3}]\\s?%1%2[$\\x{20AC}\\x{A3}]?\\s?%1(?:\\s?%3\\b)?"
                       "|\\b%3\\s?%1%2%1"
                       "|\\b%1%2%1\\s?%3\\b")
            .arg(amount, to, code));
    const QRegularExpressionMatch match = range.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured().simplified();
}

// The line that mentions the word, quoted; none when no line does.
std::optional<QString> lineMentioning(const QString &text, const QString &word)
{
    const QRegularExpression pattern(QStringLiteral("\\b%1").arg(word), QRegularExpression::CaseInsensitiveOption);
    for (const QString &line : textLines(text)) {
        if (line.contains(pattern))
            return quoted(line);
    }
    return std::nullopt;
}

// Frameworks the text names, in a fixed order, as they are usually written.
QStringList namedFrameworks(const QString &text)
{
    static const std::pair<const char *, const char *> frameworks[] = {
        {"\\bNIST\\b", "NIST"},       {"\\bSOC\\s?2\\b", "SOC 2"}, {"\\bISO\\s?27001\\b", "ISO 27001"},
        {"\\bGDPR\\b", "GDPR"},       {"\\bHIPAA\\b", "HIPAA"},   {"\\bPCI(?:[\\s-]?DSS)?\\b", "PCI DSS"},
        {"\\bFedRAMP\\b", "FedRAMP"},
    };
    QStringList named;
    for (const auto &[pattern, name] : frameworks) {
        const QRegularExpression expression(QString::fromLatin1(pattern), QRegularExpression::CaseInsensitiveOption);
        if (text.contains(expression))
            named.append(QString::fromLatin1(name));
    }
    return named;
}

// Topics of the posting that a resume can show experience in, in the order
// they first appear; at most three.
QStringList postingTopics(const QString &text)
{
    static const char *const topics[] = {
        "cloud", "incident response", "compliance", "governance", "audit", "budget", "risk", "encryption",
        "identity", "vendor", "board", "team", "automation", "architecture", "security",
    };
    QList<std::pair<qsizetype, QString>> found;
    for (const char *topic : topics) {
        const QRegularExpression expression(QStringLiteral("\\b%1").arg(QString::fromLatin1(topic)),
                                            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = expression.match(text);
        if (match.hasMatch())
            found.append({match.capturedStart(), QString::fromLatin1(topic)});
    }
    std::sort(found.begin(), found.end());
    QStringList result;
    for (qsizetype i = 0; i < found.size() && i < 3; ++i)
        result.append(found.at(i).second);
    return result;
}

QString listed(const QStringList &items)
{
    if (items.size() < 2)
        return items.join(QString());
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + items.last();
}

// A sample of every part of the analysis, taken from the posting's own words
// (its first line, the topics and frameworks it names, a pay range it
// states), each text saying that the local stand-in wrote it.
QString structuredJobAnalysis(const QString &userText)
{
    using nlohmann::json;
    const QString posting = analysedJobDescription(userText);
    const QString line = firstLine(posting);
    const QString role = line.isEmpty() ? QStringLiteral("this role") : quoted(line);
    const QStringList topics = postingTopics(posting);
    const QString focus = topics.isEmpty() ? QStringLiteral("the posting's main requirements") : listed(topics);
    const QString sample = QStringLiteral(" (sample from the local stand-in, not a language model)");
    const QString star = QStringLiteral("Situation and task in a sentence each, then what you did and one result "
                                        "with a number.");

    json questions = json::array();
    questions.push_back({{"category", "Technical"},
                         {"question", std8(QStringLiteral("How have you handled %1 in your recent work?").arg(focus))},
                         {"reasoning", std8(QStringLiteral("The posting asks for %1.").arg(focus) + sample)},
                         {"starApproach", std8(star)}});
    questions.push_back({{"category", "Leadership"},
                         {"question", "Tell me about a team you led through a difficult change."},
                         {"reasoning", std8(QStringLiteral("Senior roles are asked how they lead people.") + sample)},
                         {"starApproach", std8(star)}});
    questions.push_back({{"category", "Strategy"},
                         {"question", std8(QStringLiteral("What would your first 90 days as %1 look like?").arg(role))},
                         {"reasoning", std8(QStringLiteral("Interviewers test whether you have a plan for the role.")
                                            + sample)},
                         {"starApproach", std8(QStringLiteral("Name three goals for the first 90 days and how you "
                                                              "would measure each."))}});

    json frameworks = json::array();
    for (const QString &name : namedFrameworks(posting))
        frameworks.push_back(std8(name));

    const std::optional<QString> salary = salaryRange(posting);
    const std::optional<QString> bonus = lineMentioning(posting, QStringLiteral("bonus"));
    static const QRegularExpression equity(QStringLiteral("\\b(?:equity|stock|RSUs?)\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QString negotiation = salary
        ? QStringLiteral("The posting states its range; anchor near its top with your results.") + sample
        : QStringLiteral("The posting states no pay range: ask for it before you name a number.") + sample;
    const json analysis = {
        {"strategicChallenges",
         json::array({std8(QStringLiteral("Deliver results in %1 early on.").arg(focus) + sample)})},
        {"starPrompts",
         json::array({{{"situation", std8(QStringLiteral("The posting for %1 asks for %2.").arg(role, focus) + sample)},
                       {"question", std8(QStringLiteral("Tell me about a time you delivered results in %1.")
                                             .arg(focus))}}})},
        {"regulatoryFrameworks", frameworks},
        {"executiveTone", "Risk-Focused"},
        {"companyIntel", "Not analysed: this answer comes from the local stand-in, not a language model."},
        {"compensationIntel",
         {{"salaryRange", salary ? json(std8(*salary)) : json(nullptr)},
          {"equityMentioned", posting.contains(equity)},
          {"bonusStructure", bonus ? json(std8(*bonus)) : json(nullptr)},
          {"negotiationContext", std8(negotiation)}}},
        {"predictedQuestions", std::move(questions)},
    };
    return utf8(analysis.dump());
}

} // namespace

DemoChatReply::Kind DemoChatReply::kindOf(const nlohmann::json &body)
{
    if (!body.is_object())
        return Kind::Other;
    const auto format = body.find("response_format");
    if (format != body.end() && format->is_object()) {
        const auto schema = format->find("json_schema");
        if (schema != format->end() && schema->is_object() && schema->value("name", std::string()) == "jd_analysis")
            return Kind::JobAnalysisJson;
    }
    const auto mode = body.find("mode");
    if (mode != body.end() && mode->is_string()) {
        const std::string value = mode->get<std::string>();
        if (value == "realtime")
            return Kind::Realtime;
        if (value == "response")
            return Kind::Response;
        if (value == "followup")
            return Kind::FollowUp;
        if (value == "summary")
            return Kind::Minutes;
        if (value == "jobanalysis")
            return Kind::JobAnalysis;
        return Kind::Other;
    }
    if (userText(body).contains(QLatin1String("[STRATEGIC CHALLENGES]")))
        return Kind::JobAnalysisLegacy;
    return Kind::Other;
}

QString DemoChatReply::userText(const nlohmann::json &body)
{
    QString text;
    if (!body.is_object())
        return text;
    const auto messages = body.find("messages");
    if (messages == body.end() || !messages->is_array())
        return text;
    for (const auto &message : *messages) {
        if (!message.is_object() || message.value("role", std::string()) != "user")
            continue;
        const auto content = message.find("content");
        if (content == message.end())
            continue;
        if (content->is_string()) {
            text += utf8(content->get<std::string>());
        } else if (content->is_array()) {
            for (const auto &part : *content) {
                if (part.is_object() && part.value("type", std::string()) == "text" && part.contains("text")
                    && part["text"].is_string())
                    text += utf8(part["text"].get<std::string>());
            }
        }
    }
    return text;
}

QString DemoChatReply::lastTranscriptLine(const QString &userText)
{
    const qsizetype heading = userText.indexOf(kTranscriptHeading);
    if (heading < 0)
        return {};
    const qsizetype start = heading + kTranscriptHeading.size();
    const qsizetype end = userText.indexOf(QStringLiteral("\n\n"), start);
    const QStringList lines = userText.mid(start, end < 0 ? -1 : end - start).split(QLatin1Char('\n'));
    // "[time] [speaker] text": the tags (and a colon after them) are not what was said.
    static const QRegularExpression tags(QStringLiteral("^\\s*(\\[[^\\]]*\\]\\s*){1,2}:?\\s*"));
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        QString line = *it;
        line.remove(tags);
        line = line.simplified();
        if (!line.isEmpty())
            return line;
    }
    return {};
}

QString DemoChatReply::userQuery(const QString &userText)
{
    const qsizetype at = userText.indexOf(kRespondTo);
    if (at < 0)
        return {};
    const qsizetype start = at + kRespondTo.size();
    const qsizetype end = userText.indexOf(QStringLiteral("\n\n"), start);
    return userText.mid(start, end < 0 ? -1 : end - start).simplified();
}

QString DemoChatReply::text(const nlohmann::json &body)
{
    const QString user = userText(body);
    switch (kindOf(body)) {
    case Kind::Realtime:
        return realtimeAdvice(lastTranscriptLine(user));
    case Kind::Response:
        return responseAdvice(userQuery(user), lastTranscriptLine(user));
    case Kind::FollowUp:
        return followUps(lastTranscriptLine(user));
    case Kind::Minutes:
        return minutes(lastTranscriptLine(user));
    case Kind::JobAnalysis:
        return jobAnalysis();
    case Kind::JobAnalysisJson:
        return structuredJobAnalysis(user);
    case Kind::JobAnalysisLegacy:
        return legacyJobAnalysis();
    case Kind::Other:
        break;
    }
    return QStringLiteral("This answer comes from the local stand-in: no language model was asked.");
}

QStringList DemoChatReply::pieces(const QString &text)
{
    // Word by word with the blank after each word, as a model streams.
    QStringList result;
    static const QRegularExpression word(QStringLiteral("\\S+\\s*"));
    qsizetype consumed = 0;
    auto it = word.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        if (result.isEmpty() && match.capturedStart() > 0)
            result.append(text.left(match.capturedStart()));
        result.append(match.captured());
        consumed = match.capturedEnd();
    }
    if (consumed < text.size())
        result.append(text.mid(consumed));
    return result;
}
