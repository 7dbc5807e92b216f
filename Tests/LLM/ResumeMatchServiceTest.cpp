#include "QtPrinters.h"
#include "ResumeMatchService.h"

#include <gtest/gtest.h>

namespace {

ExperienceEntry entry(const QString &role, const QString &company, const QSet<QString> &keywords,
                      int metricCount = 0)
{
    ExperienceEntry e;
    e.id = QUuid::createUuid();
    e.role = role;
    e.company = company;
    e.keywords = keywords;
    for (int i = 0; i < metricCount; ++i)
        e.metrics.append(u"metric "_qs + QString::number(i));
    return e;
}

InterviewQuestion question(const QString &text, const QString &star = u"Show impact"_qs)
{
    return InterviewQuestion(u"General"_qs, text, QString(), star);
}

} // namespace

TEST(ResumeMatchServiceTest, QuestionKeywords)
{
    struct Case
    {
        QString text;
        QSet<QString> expected;
    };
    const QList<Case> cases = {
        // Short security terms pass; other short words do not; long words always do.
        {u"How did the SOC handle IAM and the red team?"_qs, {u"soc"_qs, u"iam"_qs, u"red"_qs, u"team"_qs, u"handle"_qs}},
        {u"Zero-trust, AI, LLM and SSO"_qs, {u"zero"_qs, u"trust"_qs}},
        {u"a an of to"_qs, {}},
        {u"BUDGET budget Board"_qs, {u"budget"_qs, u"board"_qs}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ResumeMatchService::extractKeywords(c.text), c.expected) << c.text.toStdString();
}

TEST(ResumeMatchServiceTest, EmptyInputsGiveNoMatches)
{
    EXPECT_TRUE(ResumeMatchService::matchExperiences({}, {question(u"audit"_qs)}).isEmpty());
    EXPECT_TRUE(ResumeMatchService::matchExperiences({entry(u"CISO"_qs, {}, {u"audit"_qs})}, {}).isEmpty());
}

TEST(ResumeMatchServiceTest, ScoresAndChoices)
{
    struct Case
    {
        const char *name;
        QList<ExperienceEntry> entries;
        InterviewQuestion question;
        int expectedEntry; // -1: no match
        double expectedScore;
    };
    const InterviewQuestion noOverlap = question(u"Describe leadership"_qs, u"xx"_qs); // {describe, leadership}
    const QList<Case> cases = {
        {"metrics bonus alone, three metrics", {entry(u"A"_qs, {}, {u"cloud"_qs}, 3)}, noOverlap, 0, 0.15},
        {"metrics bonus alone, two metrics is not enough", {entry(u"A"_qs, {}, {u"cloud"_qs}, 2)}, noOverlap, -1, 0},
        {"largest bonus wins, first among equals",
         {entry(u"A"_qs, {}, {}, 1), entry(u"B"_qs, {}, {}, 4), entry(u"C"_qs, {}, {}, 9)}, noOverlap, 1, 0.2},
        {"full overlap and four metrics is capped at 1.0",
         {entry(u"A"_qs, {}, {u"describe"_qs, u"leadership"_qs}, 4)}, noOverlap, 0, 1.0},
        {"half overlap", {entry(u"A"_qs, {}, {u"leadership"_qs})}, noOverlap, 0, 0.5},
        {"tie goes to the earlier entry",
         {entry(u"A"_qs, {}, {u"leadership"_qs}), entry(u"B"_qs, {}, {u"describe"_qs})}, noOverlap, 0, 0.5},
        // Resume terms with a space, or too short for the question side, never overlap.
        {"multi-word and short resume terms never overlap",
         {entry(u"A"_qs, {}, {u"zero trust"_qs, u"incident response"_qs, u"ai"_qs, u"sso"_qs})},
         question(u"zero trust incident response ai sso"_qs, u""_qs), -1, 0},
        {"no question keywords: denominator 1, bonus only", {entry(u"A"_qs, {}, {u"audit"_qs}, 3)},
         question(u"a b"_qs, u""_qs), 0, 0.15},
    };
    for (const Case &c : cases) {
        const auto matches = ResumeMatchService::matchExperiences(c.entries, {c.question});
        if (c.expectedEntry < 0) {
            EXPECT_TRUE(matches.isEmpty()) << c.name;
            continue;
        }
        ASSERT_EQ(matches.size(), 1) << c.name;
        EXPECT_EQ(matches[0].experience.id, c.entries[c.expectedEntry].id) << c.name;
        EXPECT_NEAR(matches[0].relevanceScore, c.expectedScore, 1e-9) << c.name;
        EXPECT_EQ(matches[0].question, c.question) << c.name;
    }
}

TEST(ResumeMatchServiceTest, MatchesSortStablyByScore)
{
    const QList<ExperienceEntry> entries = {
        entry(u"Cloud lead"_qs, u"Acme"_qs, {u"cloud"_qs, u"audit"_qs}, 4),
        entry(u"Analyst"_qs, {}, {u"budget"_qs}),
    };
    const QList<InterviewQuestion> questions = {
        question(u"budget board"_qs, u""_qs),       // Analyst: 0.5
        question(u"cloud audit"_qs, u""_qs),        // Cloud lead: 1.2 -> 1.0
        question(u"cloud audit plan"_qs, u""_qs),   // Cloud lead: 2/2 + 0.2 ("plan" too short) -> 1.0
        question(u"nothing matching"_qs, u""_qs),   // Cloud lead by bonus: 0.2
    };
    const auto matches = ResumeMatchService::matchExperiences(entries, questions);
    ASSERT_EQ(matches.size(), 4);
    EXPECT_EQ(matches[0].question, questions[1]);
    EXPECT_EQ(matches[1].question, questions[2]);
    EXPECT_EQ(matches[2].question, questions[0]);
    EXPECT_EQ(matches[3].question, questions[3]);
    EXPECT_DOUBLE_EQ(matches[0].relevanceScore, 1.0);
    EXPECT_DOUBLE_EQ(matches[1].relevanceScore, 1.0);
}

TEST(ResumeMatchServiceTest, StarHint)
{
    const InterviewQuestion q = question(u"How do you run audits?"_qs, u"Walk through one audit cycle"_qs);
    EXPECT_EQ(ResumeMatchService::buildSTARHint(q, entry(u"CISO"_qs, {}, {})),
              u"**Situation:** Reference your role as CISO\n**Task:** Walk through one audit cycle\n"_qs);

    ExperienceEntry full = entry(u"VP Security"_qs, u"Acme"_qs,
                                 {u"soc"_qs, u"iso"_qs, u"audit"_qs, u"cloud"_qs, u"aws"_qs, u"siem"_qs});
    full.metrics = {u"$2M budget"_qs, u"40% reduction"_qs, u"Led 12 engineers"_qs, u"9 sites"_qs};
    const QString hint = ResumeMatchService::buildSTARHint(q, full);
    const QString prefix = u"**Situation:** Reference your role as VP Security at Acme\n"
                           u"**Task:** Walk through one audit cycle\n"
                           u"**Key metrics to cite:** $2M budget; 40% reduction; Led 12 engineers\n"
                           u"**Frameworks/tools to mention:** "_qs;
    ASSERT_TRUE(hint.startsWith(prefix)) << hint.toStdString();
    const QStringList mentioned = hint.mid(prefix.size()).split(u", "_qs);
    EXPECT_EQ(mentioned.size(), 5);
    for (const QString &keyword : mentioned)
        EXPECT_TRUE(full.keywords.contains(keyword)) << keyword.toStdString();
    EXPECT_FALSE(hint.endsWith(u'\n'));
}

// Metrics keep the stop that ended them in the resume; the outline lists
// them with "; " alone between them.
TEST(ResumeMatchServiceTest, StarHintListsMetricsWithoutTheirStops)
{
    const InterviewQuestion q = question(u"How do you cut incidents?"_qs, u"Tell one incident"_qs);
    ExperienceEntry metrics = entry(u"SRE"_qs, {}, {});
    metrics.metrics = {u"Reduced incidents by 40%,"_qs, u"Saved $1.2M."_qs, u"Managed 1,200 servers;"_qs};
    EXPECT_EQ(ResumeMatchService::buildSTARHint(q, metrics),
              u"**Situation:** Reference your role as SRE\n**Task:** Tell one incident\n"
              u"**Key metrics to cite:** Reduced incidents by 40%; Saved $1.2M; Managed 1,200 servers\n"_qs);
}
