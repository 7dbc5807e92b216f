#include "AppModelFixture.h"

#include "ResumeMatching.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSignalSpy>
#include <QThreadPool>

#include <ostream>

namespace {

JDAnalysis makeAnalysis(const QString &tone, const QStringList &challenges,
                        const QList<InterviewQuestion> &questions = {})
{
    JDAnalysis analysis;
    analysis.executiveTone = tone;
    analysis.strategicChallenges = challenges;
    analysis.predictedQuestions = questions;
    return analysis;
}

InterviewQuestion makeQuestion(const QString &text)
{
    return InterviewQuestion(QStringLiteral("Leadership"), text, QStringLiteral("why"), QStringLiteral("how"));
}

// ---- Salary guidance -------------------------------------------------------------

struct SalaryCase
{
    const char *name;
    QString tone;
    QStringList challenges;
    QString jobDescription;
    std::optional<QString> roleLevel; // none: no guidance
    QString experienceRange;
    QString baseRange;
};

void PrintTo(const SalaryCase &c, std::ostream *os)
{
    *os << c.name;
}

class SalaryGuidanceDerivation : public AppModelFixture, public ::testing::WithParamInterface<SalaryCase>
{
};

TEST_P(SalaryGuidanceDerivation, FollowsTheRoleAndExperienceWords)
{
    const SalaryCase &c = GetParam();
    auto model = makeModel();
    model->setJobDescription(c.jobDescription);
    model->setJdAnalysis(makeAnalysis(c.tone, c.challenges));
    QSignalSpy spy(model.get(), &AppModel::salaryGuidanceChanged);

    model->generateSalaryGuidance();

    EXPECT_EQ(spy.count(), 1);
    const auto guidance = model->salaryGuidance();
    if (!c.roleLevel) {
        EXPECT_FALSE(guidance.has_value());
        return;
    }
    ASSERT_TRUE(guidance.has_value());
    EXPECT_EQ(guidance->roleLevel, *c.roleLevel);
    EXPECT_EQ(guidance->experienceRange, c.experienceRange);
    EXPECT_EQ(guidance->baseRange, c.baseRange);
    EXPECT_EQ(guidance->negotiationTips, SalaryGuidance::standardNegotiationTips());
    ASSERT_EQ(guidance->researchLinks.size(), SalaryGuidance::defaultLinks().size());
    EXPECT_EQ(guidance->researchLinks.first().id, SalaryGuidance::defaultLinks().first().id);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SalaryGuidanceDerivation,
    ::testing::Values(
        SalaryCase{"SecurityOnlyInJobDescription", QStringLiteral("Calm and measured"), {QStringLiteral("Build the team")},
                   QStringLiteral("Own our security program"), QStringLiteral("CISO"), QStringLiteral("15+ years"),
                   QStringLiteral("$315,000 - $415,000")},
        SalaryCase{"MvpReadsAsVp", QStringLiteral("Hands-on"), {QStringLiteral("Ship the MVP launch")},
                   QStringLiteral("Cyber team lead"), QStringLiteral("VP Security"), QStringLiteral("15+ years"),
                   QStringLiteral("$220,000 - $300,000")},
        SalaryCase{"ChiefBeatsVp", QStringLiteral("Chief-level presence"), {QStringLiteral("VP peers")},
                   QStringLiteral("infosec"), QStringLiteral("CISO"), QStringLiteral("15+ years"),
                   QStringLiteral("$315,000 - $415,000")},
        SalaryCase{"Director", QStringLiteral("Director of security operations"), {},
                   QString(), QStringLiteral("Director"), QStringLiteral("15+ years"),
                   QStringLiteral("$180,000 - $240,000")},
        SalaryCase{"TenYearsOnly", QStringLiteral("Board-facing"), {QStringLiteral("Cyber risk")},
                   QStringLiteral("10+ years of experience"), QStringLiteral("CISO"), QStringLiteral("10-15 years"),
                   QStringLiteral("$245,000 - $315,000")},
        SalaryCase{"TenAndFifteenYears", QStringLiteral("Security leader"), {},
                   QStringLiteral("10 years required, 15 years preferred"), QStringLiteral("CISO"),
                   QStringLiteral("15+ years"), QStringLiteral("$315,000 - $415,000")},
        SalaryCase{"RoleWordsOnlyInJobDescriptionDoNotSetTheLevel", QStringLiteral("Security focus"), {},
                   QStringLiteral("Director role"), QStringLiteral("CISO"), QStringLiteral("15+ years"),
                   QStringLiteral("$315,000 - $415,000")},
        SalaryCase{"WordsRunAcrossFromTheAnalysisIntoTheJobDescription", QStringLiteral("Cyber leader"),
                   {QStringLiteral("Lead with 10")}, QStringLiteral("years in the field"), QStringLiteral("CISO"),
                   QStringLiteral("10-15 years"), QStringLiteral("$245,000 - $315,000")},
        SalaryCase{"NoSecurityWordAnywhere", QStringLiteral("Chief Risk Officer"), {QStringLiteral("Grow revenue")},
                   QStringLiteral("Finance leadership"), std::nullopt, {}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AppModelState, SalaryGuidanceWithoutAnalysisIsNoneAndStillNotifies)
{
    auto model = makeModel();
    model->setJobDescription(QStringLiteral("CISO"));
    QSignalSpy spy(model.get(), &AppModel::salaryGuidanceChanged);
    model->generateSalaryGuidance();
    EXPECT_FALSE(model->salaryGuidance().has_value());
    EXPECT_EQ(spy.count(), 1);
}

TEST(ReadsAsSecurityRole, MatchesTheSecurityWordsInAnyCase)
{
    EXPECT_TRUE(AppModel::readsAsSecurityRole(QStringLiteral("Head of InfoSec")));
    EXPECT_TRUE(AppModel::readsAsSecurityRole(QStringLiteral("Cyber Risk Lead")));
    EXPECT_TRUE(AppModel::readsAsSecurityRole(QStringLiteral("DEPUTY CISO")));
    EXPECT_TRUE(AppModel::readsAsSecurityRole(QStringLiteral("Application Security Engineer")));
    EXPECT_FALSE(AppModel::readsAsSecurityRole(QStringLiteral("Chief Risk Officer")));
    EXPECT_FALSE(AppModel::readsAsSecurityRole(QString()));
}

// ---- Resume matches ----------------------------------------------------------------

// Stands in for the coaching engine's parser and matcher, recording what the
// state hands over.
class RecordingMatcher : public ResumeMatching
{
public:
    QList<ExperienceEntry> parse(const QString &resume) const override
    {
        const QMutexLocker locker(&mutex);
        parsed << resume;
        ExperienceEntry entry;
        entry.role = QStringLiteral("CISO");
        entry.company = resume.trimmed();
        return {entry};
    }

    QList<ResumeMatch> matchExperiences(const QList<ExperienceEntry> &entries,
                                        const QList<InterviewQuestion> &questions) const override
    {
        QList<ResumeMatch> matches;
        for (const InterviewQuestion &question : questions)
            matches.append(ResumeMatch{question, entries.first(), 0.5, QStringLiteral("Tell the story")});
        return matches;
    }

    // Read once the work is done; a long resume is parsed on a worker.
    mutable QMutex mutex;
    mutable QStringList parsed;
};

class ResumeMatches : public AppModelFixture
{
protected:
    void SetUp() override
    {
        AppModelFixture::SetUp();
        matcher = std::make_shared<RecordingMatcher>();
        ResumeMatching::install(matcher);
    }
    void TearDown() override
    {
        ResumeMatching::install(nullptr);
        AppModelFixture::TearDown();
    }

    std::shared_ptr<RecordingMatcher> matcher;
};

TEST_F(ResumeMatches, NeedBothResumeAndAnalysis)
{
    auto model = makeModel();
    QSignalSpy spy(model.get(), &AppModel::resumeMatchesChanged);

    model->setJdAnalysis(makeAnalysis(QString(), {}, {makeQuestion(QStringLiteral("Q1"))}));
    model->generateResumeMatches();
    EXPECT_TRUE(model->resumeMatches().isEmpty());

    model->setJdAnalysis(std::nullopt);
    model->setResumeContent(QStringLiteral("Acme"));
    model->generateResumeMatches();
    EXPECT_TRUE(model->resumeMatches().isEmpty());

    EXPECT_TRUE(matcher->parsed.isEmpty());
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(ResumeMatches, WhiteSpaceResumeIsMatchedAgainstThePredictedQuestions)
{
    auto model = makeModel();
    model->setResumeContent(QStringLiteral("  "));
    model->setJdAnalysis(makeAnalysis(QString(), {},
                                      {makeQuestion(QStringLiteral("Q1")), makeQuestion(QStringLiteral("Q2"))}));

    model->generateResumeMatches();

    EXPECT_EQ(matcher->parsed, QStringList{QStringLiteral("  ")});
    ASSERT_EQ(model->resumeMatches().size(), 2);
    EXPECT_EQ(model->resumeMatches().at(1).question.question(), QStringLiteral("Q2"));
    EXPECT_EQ(model->resumeMatches().at(0).experience.role, QStringLiteral("CISO"));
}

// A resume long enough to hold the main thread while it is parsed is parsed
// on a worker: the matches are empty at once (none of another job
// description stay) and follow when done; a later derivation takes the
// place of one still under way.
TEST_F(ResumeMatches, ALongResumeIsMatchedOnAWorker)
{
    auto model = makeModel();
    const QString longResume = QStringLiteral("Led the incident response team at Acme.\n").repeated(2000);
    model->setResumeContent(longResume);
    model->setJdAnalysis(makeAnalysis(QString(), {}, {makeQuestion(QStringLiteral("Q1"))}));
    model->setResumeMatches({ResumeMatch{}, ResumeMatch{}});

    model->generateResumeMatches();
    EXPECT_TRUE(model->resumeMatches().isEmpty());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return model->resumeMatches().size() == 1; }));
    EXPECT_EQ(model->resumeMatches().at(0).experience.company, longResume.trimmed());

    // Asked again for a short resume before the long one is done: the short one's stand.
    model->generateResumeMatches();
    model->setResumeContent(QStringLiteral("Globex"));
    model->generateResumeMatches();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    ASSERT_EQ(model->resumeMatches().size(), 1);
    EXPECT_EQ(model->resumeMatches().at(0).experience.company, QStringLiteral("Globex"));
}

TEST_F(AppModelState, ResumeMatchesAreEmptyUntilAMatcherIsInstalled)
{
    auto model = makeModel();
    model->setResumeContent(QStringLiteral("Acme"));
    model->setJdAnalysis(makeAnalysis(QString(), {}, {makeQuestion(QStringLiteral("Q1"))}));
    model->generateResumeMatches();
    EXPECT_TRUE(model->resumeMatches().isEmpty());
}

} // namespace
