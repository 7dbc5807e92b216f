#include "DemoChatReply.h"

#include <QRegularExpression>

namespace {

const QString kTranscriptHeading = QStringLiteral("CONVERSATION CONTEXT (RECENT TRANSCRIPT):\n");
const QString kRespondTo = QStringLiteral("The user needs to respond to: ");
const QString kNotAModel = QStringLiteral("Local stand-in reply: no language model was asked.");
const QString kNotAModelNote = QStringLiteral("_Written by the local stand-in, not by a language model._");

QString utf8(const std::string &text)
{
    return QString::fromStdString(text);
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

QString structuredJobAnalysis()
{
    const nlohmann::json analysis = {
        {"strategicChallenges", nlohmann::json::array()},
        {"starPrompts", nlohmann::json::array()},
        {"regulatoryFrameworks", nlohmann::json::array()},
        {"executiveTone", "Risk-Focused"},
        {"companyIntel", "Not analysed: this answer comes from the local stand-in, not a language model."},
        {"compensationIntel",
         {{"salaryRange", nullptr},
          {"equityMentioned", false},
          {"bonusStructure", nullptr},
          {"negotiationContext", "Not analysed by the local stand-in."}}},
        {"predictedQuestions", nlohmann::json::array()},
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
        return structuredJobAnalysis();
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
