#include "AdvisoryContext.h"
#include "AdvisoryRender.h"
#include "DemoChatReply.h"
#include "JDAnalysis.h"
#include "OpenAIAdvisoryService.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

// The body the app sends for a context, prompts included.
nlohmann::json bodyFor(const AdvisoryContext &context)
{
    OpenAIAdvisoryService::Configuration configuration;
    OpenAIAdvisoryService service(configuration);
    return service.streamRequestBody(context, context.buildSystemPrompt(), context.buildUserPrompt());
}

AdvisoryContext contextFor(AdvisoryMode mode, const QString &transcript, std::optional<QString> query = std::nullopt)
{
    return AdvisoryContext(transcript, std::move(query), DepthLevel::executive, mode, CoachingPreset::security());
}

bool saysItIsTheStandIn(const QString &reply)
{
    return reply.contains(QLatin1String("local stand-in"), Qt::CaseInsensitive);
}

const QString kTranscript = QStringLiteral("[00:01] [Participant] Thanks for joining today.\n"
                                           "[00:04] [Participant] How do you handle a breach?");

} // namespace

// Each kind of request the app sends gets an answer in the form its consumer
// reads, built from the request's own last line, and saying where it comes from.
TEST(DemoChatReply, EachModeGetsAnAnswerInItsFormAboutTheLastLine)
{
    struct Case
    {
        AdvisoryMode mode;
        std::optional<QString> query;
        DemoChatReply::Kind kind;
        QString mentions; // the line the answer is about
    };
    const Case cases[] = {
        {AdvisoryMode::realtime, std::nullopt, DemoChatReply::Kind::Realtime, QStringLiteral("How do you handle a breach?")},
        {AdvisoryMode::whatShouldISay, std::nullopt, DemoChatReply::Kind::Response,
         QStringLiteral("How do you handle a breach?")},
        {AdvisoryMode::whatShouldISay, QStringLiteral("Can we cut the budget?"), DemoChatReply::Kind::Response,
         QStringLiteral("Can we cut the budget?")},
        {AdvisoryMode::followUp, std::nullopt, DemoChatReply::Kind::FollowUp, QStringLiteral("How do you handle a breach?")},
        {AdvisoryMode::summary, std::nullopt, DemoChatReply::Kind::Minutes, QStringLiteral("How do you handle a breach?")},
        {AdvisoryMode::jobanalysis, std::nullopt, DemoChatReply::Kind::JobAnalysis, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(advisoryModeRawValue(c.mode).toStdString() + " " + c.query.value_or(QString()).toStdString());
        const nlohmann::json body = bodyFor(contextFor(c.mode, kTranscript, c.query));
        EXPECT_EQ(DemoChatReply::kindOf(body), c.kind);
        const QString reply = DemoChatReply::text(body);
        EXPECT_TRUE(saysItIsTheStandIn(reply)) << reply.toStdString();
        if (!c.mentions.isEmpty()) {
            EXPECT_TRUE(reply.contains(c.mentions)) << reply.toStdString();
        }
        EXPECT_FALSE(reply.contains(QLatin1String("[Participant]"))) << "tags are not what was said";
        if (c.mode == AdvisoryMode::realtime) {
            // A brief insight: a short first line and a bullet or two.
            EXPECT_LE(reply.count(QLatin1Char('\n')), 2);
            EXPECT_LE(reply.section(QLatin1Char('\n'), 0, 0).split(QLatin1Char(' ')).size(), 25);
        } else if (c.mode == AdvisoryMode::whatShouldISay) {
            EXPECT_FALSE(AdvisoryRender::isDocument(reply, c.mode));
            const AdvisoryRender render = AdvisoryRender::parse(reply);
            EXPECT_FALSE(render.headline.isEmpty());
            EXPECT_LE(render.headline.split(QLatin1Char(' ')).size(), 25) << "speakable in one breath";
            EXPECT_LE(render.bullets.size(), 3);
        } else {
            EXPECT_TRUE(AdvisoryRender::isDocument(reply, c.mode));
            EXPECT_TRUE(reply.startsWith(QLatin1String("## "))) << reply.toStdString();
        }
        // Streamed word by word, the pieces join back to the answer.
        EXPECT_EQ(DemoChatReply::pieces(reply).join(QString()), reply);
        EXPECT_GT(DemoChatReply::pieces(reply).size(), 3);
    }
}

TEST(DemoChatReply, SameRequestSameAnswerAndTheLastLineChangesIt)
{
    const auto reply = [](AdvisoryMode mode, const QString &transcript) {
        return DemoChatReply::text(bodyFor(contextFor(mode, transcript)));
    };
    for (AdvisoryMode mode : {AdvisoryMode::realtime, AdvisoryMode::whatShouldISay, AdvisoryMode::summary}) {
        SCOPED_TRACE(advisoryModeRawValue(mode).toStdString());
        EXPECT_EQ(reply(mode, kTranscript), reply(mode, kTranscript));
        const QString statement = reply(mode, kTranscript + QStringLiteral("\n[00:09] [Me] We rotate the keys weekly."));
        EXPECT_NE(statement, reply(mode, kTranscript));
        EXPECT_TRUE(statement.contains(QLatin1String("We rotate the keys weekly."))) << statement.toStdString();
        // No transcript yet: still an answer, and still marked.
        EXPECT_TRUE(saysItIsTheStandIn(reply(mode, QString())));
    }
    // A question and a statement get different advice, not only a different quote.
    const QString question = reply(AdvisoryMode::realtime, kTranscript);
    const QString statement = reply(AdvisoryMode::realtime, QStringLiteral("[00:01] [Participant] We use three clouds."));
    EXPECT_NE(question.section(QLatin1Char('\n'), 0, 0), statement.section(QLatin1Char('\n'), 0, 0));
}

TEST(DemoChatReply, LastLineIsTakenFromTheTranscriptBlockOnly)
{
    const struct {
        const char *prompt;
        const char *line;
    } cases[] = {
        {"CONVERSATION CONTEXT (RECENT TRANSCRIPT):\n[00:01] [Me] hello\n[00:02] [Participant]: Is it ready?\n\nBased on "
         "this conversation, provide a brief proactive insight.",
         "Is it ready?"},
        {"CONVERSATION CONTEXT (RECENT TRANSCRIPT):\nplain line without tags\n\nSuggest the next best thing.",
         "plain line without tags"},
        {"CONVERSATION CONTEXT (RECENT TRANSCRIPT):\n[earlier transcript truncated]\n[00:01] [Me]   spaced   out  ",
         "spaced out"},
        {"Suggest the next best thing for the user to say.", ""},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.prompt);
        EXPECT_EQ(DemoChatReply::lastTranscriptLine(QString::fromUtf8(c.prompt)), QString::fromUtf8(c.line));
    }
}

// The analyses keep the forms their parsers need: the structured one decodes
// into the app's analysis type, the legacy one has its bracketed sections.
TEST(DemoChatReply, JobDescriptionAnalysesKeepTheirForms)
{
    const nlohmann::json structured = OpenAIAdvisoryService::analyzeJDStructuredBody(QStringLiteral("Head of security"));
    ASSERT_EQ(DemoChatReply::kindOf(structured), DemoChatReply::Kind::JobAnalysisJson);
    const QByteArray json = DemoChatReply::text(structured).toUtf8();
    JDAnalysis analysis;
    ASSERT_NO_THROW(analysis = nlohmann::json::parse(json.begin(), json.end()).get<JDAnalysis>()) << json.toStdString();
    EXPECT_TRUE(saysItIsTheStandIn(analysis.companyIntel));

    OpenAIAdvisoryService::Configuration configuration;
    const OpenAIAdvisoryService service(configuration);
    const nlohmann::json legacy = service.analyzeJDBody(QStringLiteral("Head of security"));
    ASSERT_EQ(DemoChatReply::kindOf(legacy), DemoChatReply::Kind::JobAnalysisLegacy);
    const QString text = DemoChatReply::text(legacy);
    for (const char *section : {"[STRATEGIC CHALLENGES]", "[STAR PROMPTS]", "[REGULATORY MAPPING]", "[EXECUTIVE TONE]",
                                "[COMPANY INTEL]", "[COMPENSATION INTEL]"})
        EXPECT_TRUE(text.contains(QLatin1String(section))) << section;
    EXPECT_TRUE(saysItIsTheStandIn(text));

    // Anything else still gets a marked answer; a body that is not JSON too.
    EXPECT_EQ(DemoChatReply::kindOf(nlohmann::json::parse("nonsense", nullptr, false)), DemoChatReply::Kind::Other);
    EXPECT_TRUE(saysItIsTheStandIn(DemoChatReply::text(nlohmann::json::parse("nonsense", nullptr, false))));
}

// The analysis quotes a pay range only where the posting states one with a
// currency, as written; other number ranges (years, dates) are no salary.
// The posting's first line names the role, whatever line end follows it.
TEST(DemoChatReply, TheAnalysisTakesAStatedPayRangeAndTheRoleFromThePosting)
{
    const auto analyse = [](const QString &posting) {
        const QByteArray json =
            DemoChatReply::text(OpenAIAdvisoryService::analyzeJDStructuredBody(posting)).toUtf8();
        return nlohmann::json::parse(json.begin(), json.end()).get<JDAnalysis>();
    };
    const struct {
        const char *posting;
        const char *salary; // null: none
    } pay[] = {
        {"CISO\nBase pay $180,000 - $220,000.", "$180,000 - $220,000"},
        {"CISO\n\u20AC90k\u2013\u20AC110k a year", "\u20AC90k\u2013\u20AC110k"},
        {"CISO\nUSD 150,000 to 190,000 base", "USD 150,000 to 190,000"},
        {"CISO\nPaid 150,000-190,000 GBP.", "150,000-190,000 GBP"},
        {"CISO\n5-7 years of experience, 2019-2024 at a bank, a $2M budget.", nullptr},
        {"", nullptr},
    };
    for (const auto &c : pay) {
        SCOPED_TRACE(c.posting);
        const JDAnalysis analysis = analyse(QString::fromUtf8(c.posting));
        EXPECT_EQ(analysis.compensationIntel.salaryRange,
                  c.salary ? std::optional<QString>(QString::fromUtf8(c.salary)) : std::nullopt);
        EXPECT_EQ(analysis.predictedQuestions.size(), 3);
    }

    for (const char *end : {"\n", "\r", "\r\n", "\v", "\f", "\u2028", "\u0085"}) {
        SCOPED_TRACE(QByteArray(end).toHex().toStdString());
        const JDAnalysis analysis =
            analyse(QStringLiteral("\n  Head of Security  ") + QString::fromUtf8(end) + QStringLiteral("Remote, EU"));
        const QString strategy = analysis.predictedQuestions.value(2).question();
        EXPECT_TRUE(strategy.contains(QStringLiteral("\u201CHead of Security\u201D"))) << strategy.toStdString();
        EXPECT_FALSE(strategy.contains(QLatin1String("Remote"))) << strategy.toStdString();
    }
}
