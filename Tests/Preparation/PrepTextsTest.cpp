#include "AnalysisSummary.h"
#include "CompanyIntelReport.h"
#include "DateStyles.h"
#include "PrepExport.h"
#include "RssFeedParser.h"
#include "SecSearchResult.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace {

QStringList titles(const QByteArray &rss)
{
    QStringList out;
    for (const auto &item : RssFeedParser::parse(rss))
        out << item.title;
    return out;
}

QString golden(const QString &name)
{
    QFile file(TestEnvironment::sourcePath(QStringLiteral("Tests/Preparation/golden/") + name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(file.readAll());
}

JDAnalysis fullAnalysis()
{
    JDAnalysis analysis;
    analysis.strategicChallenges = {QStringLiteral("Stand up a SOC"), QStringLiteral("Pass SOC 2 Type II")};
    analysis.starPrompts = {STARPrompt(QStringLiteral("Ransomware"), QStringLiteral("How did you lead the response?"))};
    analysis.regulatoryFrameworks = {QStringLiteral("SOC 2"), QStringLiteral("HIPAA")};
    analysis.executiveTone = QStringLiteral("Board-ready");
    analysis.companyIntel = QString();
    analysis.compensationIntel.salaryRange = QStringLiteral("$350k");
    analysis.compensationIntel.equityMentioned = true;
    analysis.compensationIntel.bonusStructure = QStringLiteral("20% target");
    analysis.compensationIntel.negotiationContext = QStringLiteral("Competing offer");
    analysis.predictedQuestions = {
        InterviewQuestion(QStringLiteral("Technical"), QStringLiteral("Zero trust?"), QStringLiteral("Cloud estate"),
                          QStringLiteral("Segment first")),
        InterviewQuestion(QStringLiteral("Risk Management"), QStringLiteral("Top risk?"), QStringLiteral("Board asks"),
                          QStringLiteral("Quantify with FAIR")),
    };
    return analysis;
}

} // namespace

// The reader decodes a whole document before its first token: the items
// before a badly encoded byte must survive it, as before any other fault.
TEST(RssFeedParserTest, ABadlyEncodedByteKeepsTheItemsBeforeIt)
{
    const auto feed = [](const QByteArray &declaration, const QByteArray &secondTitle) {
        return declaration + "<rss><channel><title>News</title><item><title>Caf\xC3\xA9 opens</title></item>"
            + "<item><title>" + secondTitle + "</title></item><item><title>Third</title></item></channel></rss>";
    };
    const QStringList firstOnly{QStringLiteral("Caf\u00e9 opens")};
    const struct
    {
        const char *name;
        QByteArray document;
        QStringList expected;
    } cases[] = {
        {"Latin-1 byte, no declaration", feed("", "Cr\xE9" "dit"), firstOnly},
        {"Latin-1 byte, UTF-8 declared", feed("<?xml version=\"1.0\" encoding='utf-8'?>", "Cr\xE9" "dit"), firstOnly},
        {"overlong form", feed("", "a\xC0\xAF"), firstOnly},
        {"surrogate", feed("", "a\xED\xA0\x80"), firstOnly},
        {"cut-off sequence at the end", feed("", "Second").chopped(6) + "\xE2\x82",
         firstOnly + QStringList{QStringLiteral("Second"), QStringLiteral("Third")}},
        {"four-byte character", feed("", "\xF0\x9F\x93\x88 up"),
         firstOnly + QStringList{QStringLiteral("\U0001F4C8 up"), QStringLiteral("Third")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(titles(c.document), c.expected) << c.name;

    // A declared single-byte encoding is the reader's to decode, whole.
    EXPECT_EQ(titles("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><rss><channel><item><title>Cr\xE9" "dit</title>"
                     "</item><item><title>Two</title></item></channel></rss>"),
              (QStringList{QStringLiteral("Cr\u00e9dit"), QStringLiteral("Two")}));
}

TEST(RssFeedParserTest, ItemsTitlesOnly)
{
    QStringList eight;
    for (int i = 1; i <= 8; ++i)
        eight << QStringLiteral("Story %1").arg(i);
    QByteArray feed = "<rss><channel><title>Channel</title>";
    for (const QString &t : eight)
        feed += "<item><title>" + t.toUtf8() + "</title></item>";
    feed += "</channel></rss>";
    EXPECT_EQ(titles(feed), eight);
    EXPECT_EQ(CompanyIntelReport::newsSection(QStringLiteral("Acme news"), RssFeedParser::parse(feed)),
              QStringLiteral("NEWS: Acme news\n- Story 1\n- Story 2\n- Story 3\n- Story 4\n- Story 5"));

    EXPECT_TRUE(titles("<rss><channel><title>Only the channel</title></channel></rss>").isEmpty());
    EXPECT_EQ(titles("<rss><channel><item><title><![CDATA[A & <B>]]></title></item></channel></rss>"),
              QStringList{QStringLiteral("A & <B>")});
    EXPECT_EQ(titles("<rss xmlns:media=\"m\"><channel><item><media:title>no</media:title><title> Yes &amp; more\n</title>"
                     "<Title>case</Title></item><item><title> \t</title></item></channel></rss>"),
              QStringList{QStringLiteral("Yes & more")});
    EXPECT_EQ(titles("<rss><channel><item><title>A</title><title>B</title></item></channel></rss>"),
              QStringList{QStringLiteral("AB")});
    EXPECT_EQ(titles("<rss><channel><item><title>Kept</title></item><item><title>Lost</tit"),
              QStringList{QStringLiteral("Kept")});
    EXPECT_TRUE(titles("not xml").isEmpty());
}

TEST(SecSearchResultTest, OnlyAPositiveIntegerCountInA200)
{
    struct Case
    {
        bool isHttp;
        int status;
        QByteArray body;
        std::optional<qint64> expected;
    };
    const QList<Case> cases = {
        {true, 200, R"({"hits":{"total":{"value":12,"relation":"eq"}}})", 12},
        {true, 200, R"({"hits":{"total":{"value":0}}})", std::nullopt},
        {true, 200, R"({"hits":{"total":{"value":-3}}})", std::nullopt},
        {true, 200, R"({"hits":{"total":{"value":2.5}}})", std::nullopt},
        {true, 200, R"({"hits":{"total":{"value":"4"}}})", std::nullopt},
        {true, 200, R"({"hits":{"total":4}})", std::nullopt},
        {true, 200, R"({"total":{"value":4}})", std::nullopt},
        {true, 200, R"([1,2])", std::nullopt},
        {true, 200, "not json", std::nullopt},
        {true, 500, R"({"hits":{"total":{"value":12}}})", std::nullopt},
        {false, 0, R"({"hits":{"total":{"value":12}}})", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SecSearchResult::filingCount(c.isHttp, c.status, c.body), c.expected) << c.body.constData();
}

TEST(CompanyIntelReportTest, QueriesProfileAndReport)
{
    EXPECT_EQ(CompanyIntelReport::queries(QStringLiteral("Acme"), false),
              (QStringList{QStringLiteral("Acme news"), QStringLiteral("Acme funding"), QStringLiteral("Acme leadership changes")}));
    EXPECT_EQ(CompanyIntelReport::queries(QStringLiteral("Acme"), true).size(), 4);
    // Keywords match inside words, in any case; programme lines only for security roles.
    EXPECT_EQ(CompanyIntelReport::profileLines(QStringLiteral("Building our IPO-ready Series A team"), true),
              (QStringList{QStringLiteral("- Series A funded startup"), QStringLiteral("- IPO stage or recently public"),
                           QStringLiteral("- Building/establishing security program")}));
    EXPECT_EQ(CompanyIntelReport::profileLines(QStringLiteral("Building our team"), false), QStringList());
    EXPECT_EQ(CompanyIntelReport::report(false, {}, {}, std::nullopt),
              QStringLiteral("Suggested leaders to research: the hiring manager, department head, and CEO"));
    EXPECT_EQ(CompanyIntelReport::report(true, {QStringLiteral("- Industry: FinTech")}, {QStringLiteral("NEWS: x\n- y")}, 3),
              QStringLiteral("Suggested leaders to research: CISO, CIO, CTO, VP Security, Head of Risk\n\n"
                             "FROM JD ANALYSIS:\n- Industry: FinTech\n\nNEWS: x\n- y\n\n"
                             "SEC FILINGS: 3 cybersecurity-related filings found (8-K/10-K since 2025)"));
}

TEST(AnalysisSummaryTest, SectionsAndCompensation)
{
    JDAnalysis bare;
    bare.executiveTone = QStringLiteral("Calm");
    EXPECT_EQ(AnalysisSummary::text(bare), QStringLiteral("[EXECUTIVE TONE]\nCalm"));
    EXPECT_EQ(AnalysisSummary::text(fullAnalysis()),
              QStringLiteral("[STRATEGIC CHALLENGES]\n1. Stand up a SOC\n2. Pass SOC 2 Type II\n\n"
                             "[STAR PROMPTS]\n- Ransomware: How did you lead the response?\n\n"
                             "[REGULATORY MAPPING]\nSOC 2, HIPAA\n\n[EXECUTIVE TONE]\nBoard-ready"));
    CompensationIntel pay;
    pay.salaryRange = QStringLiteral("$300k");
    pay.negotiationContext = QStringLiteral("Flexible");
    EXPECT_EQ(AnalysisSummary::compensationText(pay),
              QStringLiteral("Salary: $300k\nEquity: Not mentioned\n\nContext: Flexible"));
}

TEST(PrepExportTest, PercentagesColoursAndFileNames)
{
    const QList<QPair<double, int>> percentages = {
        {0.859, 85}, {0.7 + 0.2, 90}, {1.0, 100}, {0.0, 0}, {1.7, 100}, {-0.2, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0}, {0.29, 29}, {0.57, 57},
    };
    for (const auto &[score, expected] : percentages)
        EXPECT_EQ(PrepExport::matchPercentage(score), expected) << score;
    EXPECT_EQ(PrepExport::categoryColorName(QStringLiteral("Technical")), QStringLiteral("blue"));
    EXPECT_EQ(PrepExport::categoryColorName(QStringLiteral("RISK MANAGEMENT")), QStringLiteral("red"));
    EXPECT_EQ(PrepExport::categoryColorName(QStringLiteral(" technical")), QStringLiteral("gray"));
    EXPECT_EQ(PrepExport::categoryColorName(QStringLiteral("Behavioral")), QStringLiteral("gray"));
}

// The suggested name keeps whole words of the title's first 30 characters.
TEST(PrepExportTest, TheSessionFileNameEndsAtAWordBoundary)
{
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("Chief Information Security Officer"), QStringLiteral("Chief Information Security_prep.md")},
        {QStringLiteral("CISO: Acme/Global Security Leadership Role"), QStringLiteral("CISO- Acme-Global Security_prep.md")},
        // Exactly 30, and a cut that falls on a space: nothing lost, no space kept.
        {QStringLiteral("Director of Platform Engineers"), QStringLiteral("Director of Platform Engineers_prep.md")},
        {QStringLiteral("Director of Platform Engineers, EMEA"), QStringLiteral("Director of Platform Engineers_prep.md")},
        {QStringLiteral("VP Engineering - Platform & Data"), QStringLiteral("VP Engineering - Platform &_prep.md")},
        {QStringLiteral("Staff Engineer"), QStringLiteral("Staff Engineer_prep.md")},
        // One word longer than the prefix is cut where it must be.
        {QStringLiteral("Supercalifragilisticexpialidocious Lead"), QStringLiteral("Supercalifragilisticexpialidoc_prep.md")},
        {QStringLiteral("Head of Résumé Screening and Talent"), QStringLiteral("Head of Résumé Screening and_prep.md")},
    };
    for (const auto &[title, expected] : cases)
        EXPECT_EQ(PrepExport::sessionFileName(title), expected) << title.toStdString();
}

TEST(PrepExportTest, InterviewPrepMatchesItsGoldenFile)
{
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    const QDateTime at(QDate(2026, 12, 12), QTime(15, 4), Qt::LocalTime);
    const JDAnalysis analysis = fullAnalysis();
    ResumeMatch first;
    first.question = analysis.predictedQuestions.at(0);
    first.relevanceScore = 0.859;
    first.suggestedResponse = QStringLiteral("Led a zero-trust rollout");
    ResumeMatch ignored = first;
    ignored.relevanceScore = 0.99;
    SalaryGuidance guidance;
    guidance.roleLevel = QStringLiteral("CISO");
    guidance.experienceRange = QStringLiteral("15+ years");
    guidance.baseRange = QStringLiteral("$350k-$500k");
    guidance.equityGuidance = QStringLiteral("0.5%-1%");
    guidance.negotiationTips = {QStringLiteral("Anchor high"), QStringLiteral("Ask for D&O cover")};
    guidance.researchLinks = {ResearchLink(QStringLiteral("Site"), QStringLiteral("https://x"), QStringLiteral("never exported"))};
    EXPECT_EQ(PrepExport::interviewPrepMarkdown(analysis.predictedQuestions, guidance, {first, ignored}, at, locale),
              golden(QStringLiteral("interview_prep.md")));
    EXPECT_EQ(PrepExport::interviewPrepMarkdown({}, std::nullopt, {}, at, locale),
              QStringLiteral("# Interview Preparation Summary\n\nGenerated: December 12, 2026, 3:04 PM\n\n"));
    // Under LANG=C.UTF-8 too the time has no seconds.
    EXPECT_TRUE(PrepExport::interviewPrepMarkdown({}, std::nullopt, {}, at, QLocale::c())
                    .endsWith(DateStyles::shortTime(at, QLocale::c()) + QStringLiteral("\n\n")));
    EXPECT_EQ(DateStyles::shortTime(at, QLocale::c()).count(QLatin1Char(':')), 1);
}

TEST(PrepExportTest, SessionMatchesItsGoldenFile)
{
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    JDSession session;
    session.id = QStringLiteral("A1");
    session.title = QStringLiteral("Chief Information Security Officer");
    session.rawJobDescription = QStringLiteral("Chief Information Security Officer\nOwn the program.");
    session.companyIntel = QString();
    session.compensationIntel = QStringLiteral("Salary: $350k");
    session.analysisJSON = QString::fromStdString(nlohmann::json(fullAnalysis()).dump());
    session.createdAt = QDateTime(QDate(2026, 12, 1), QTime(9, 5), Qt::LocalTime);
    session.updatedAt = session.createdAt;
    EXPECT_EQ(PrepExport::sessionMarkdown(session, locale), golden(QStringLiteral("session_prep.md")));

    // Without an analysis (or with one that does not decode) the export stops early.
    session.analysisJSON = QStringLiteral("{broken");
    EXPECT_FALSE(PrepExport::sessionMarkdown(session, locale).contains(QStringLiteral("## Analysis Results")));
}
