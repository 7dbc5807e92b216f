#include "AppModelFixture.h"

#include "KeychainManager.h"
#include "ScriptedSecretBackend.h"

#include <QSignalSpy>

#include <optional>

#include <ostream>

namespace {

TEST_F(AppModelState, FirstLaunchGivesDefaultsAndWritesOnlyThePresetAndDepthMarker)
{
    auto model = makeModel();

    EXPECT_FALSE(model->isOverlayVisible());
    EXPECT_FALSE(model->isPanicked());
    EXPECT_EQ(model->panicToken(), 0);
    EXPECT_FALSE(model->advisoryGenerationID().isNull());
    EXPECT_FALSE(model->lastAdvisoryMode().has_value());
    EXPECT_FALSE(model->credentialWarning().has_value());
    EXPECT_FALSE(model->suggestedDepth().has_value());
    EXPECT_EQ(model->currentPreset(), CoachingPreset::general());
    EXPECT_EQ(model->currentDepth(), DepthLevel::executive);
    EXPECT_EQ(model->overlayMode(), OverlayMode::expanded);
    EXPECT_TRUE(model->jobDescription().isEmpty());
    EXPECT_TRUE(model->meetingMinutes().isEmpty());
    EXPECT_TRUE(model->openAIAPIKey().isEmpty());
    EXPECT_TRUE(model->advisoryAPIKey().isEmpty());
    EXPECT_FALSE(model->keychainError().has_value());
    EXPECT_EQ(model->advisoryBaseURL(), QStringLiteral("https://api.openai.com/v1"));
    EXPECT_EQ(model->advisoryModel(), QStringLiteral("gpt-4o"));
    EXPECT_EQ(model->advisoryDeliberationModel(), QStringLiteral("gpt-4o"));
    EXPECT_FALSE(model->isInterviewMode());

    // Loading assigns every stored field through its setter; none may write.
    // Only the legacy migration's flag and the two explicit writes appear.
    EXPECT_EQ(storedKeys(), (QStringList{QStringLiteral("currentPresetID"), QStringLiteral("depthMigrationDone"),
                                         QStringLiteral("legacyMigrationDone")}));
    EXPECT_EQ(defaults().object(QStringLiteral("currentPresetID")).toString(), QStringLiteral("general"));
    EXPECT_TRUE(defaults().object(QStringLiteral("depthMigrationDone")).toBool());
    EXPECT_FALSE(KeychainManager::get(QStringLiteral("openAIAPIKey")).has_value());
    EXPECT_FALSE(KeychainManager::get(QStringLiteral("advisoryAPIKey")).has_value());
}

TEST_F(AppModelState, StoredValuesLoadWithoutBeingWrittenBack)
{
    defaults().setValue(QStringLiteral("currentPresetID"), QStringLiteral("sales"));
    defaults().setValue(QStringLiteral("isInterviewMode"), true);
    defaults().setValue(QStringLiteral("jobDescription"), QStringLiteral("Lead security"));
    defaults().setValue(QStringLiteral("companyIntel"), QStringLiteral("Series B"));
    defaults().setValue(QStringLiteral("compensationIntel"), QStringLiteral("$300k"));
    defaults().setValue(QStringLiteral("resumeContent"), QStringLiteral("Resume"));
    defaults().setValue(QStringLiteral("meetingMinutes"), QStringLiteral("Minutes"));
    defaults().setValue(QStringLiteral("overlayMode"), QStringLiteral("Pill"));
    defaults().setValue(QStringLiteral("advisoryModel"), QStringLiteral("gpt-x"));
    ASSERT_NO_THROW(KeychainManager::save(QStringLiteral("openAIAPIKey"), QStringLiteral("sk-stored")));
    ASSERT_NO_THROW(KeychainManager::save(QStringLiteral("advisoryAPIKey"), QStringLiteral("adv-stored")));
    const QStringList before = storedKeys();
    using Op = ScriptedSecretBackend::Operation;
    const int secretWrites = m_secrets->callCount(Op::Update) + m_secrets->callCount(Op::Add);

    auto model = makeModel();

    // Loading the keys does not save them back.
    EXPECT_EQ(m_secrets->callCount(Op::Update) + m_secrets->callCount(Op::Add), secretWrites);

    EXPECT_EQ(model->currentPreset().id, QStringLiteral("sales"));
    EXPECT_EQ(model->jobDescription(), QStringLiteral("Lead security"));
    EXPECT_EQ(model->companyIntel(), QStringLiteral("Series B"));
    EXPECT_EQ(model->compensationIntel(), QStringLiteral("$300k"));
    EXPECT_EQ(model->resumeContent(), QStringLiteral("Resume"));
    EXPECT_EQ(model->meetingMinutes(), QStringLiteral("Minutes"));
    // Raw values are case-sensitive; the odd stored text is left as it is.
    EXPECT_EQ(model->overlayMode(), OverlayMode::expanded);
    EXPECT_EQ(defaults().object(QStringLiteral("overlayMode")).toString(), QStringLiteral("Pill"));
    EXPECT_EQ(model->advisoryModel(), QStringLiteral("gpt-x"));
    EXPECT_EQ(model->advisoryDeliberationModel(), QStringLiteral("gpt-4o"));
    EXPECT_EQ(model->openAIAPIKey(), QStringLiteral("sk-stored"));
    EXPECT_EQ(model->advisoryAPIKey(), QStringLiteral("adv-stored"));

    // A resolvable preset id writes nothing, so even the legacy flag stays.
    QStringList expected = before;
    expected << QStringLiteral("depthMigrationDone") << QStringLiteral("legacyMigrationDone");
    expected.sort();
    EXPECT_EQ(storedKeys(), expected);
}

TEST_F(AppModelState, LegacySettingsAreMigratedBeforeTheyAreLoaded)
{
    auto legacy = legacyDefaults();
    legacy->setValue(QStringLiteral("currentDepthLevel"), 1);
    legacy->setValue(QStringLiteral("isInterviewMode"), true);
    legacy->setValue(QStringLiteral("jobDescription"), QStringLiteral("Old JD"));
    legacy->sync();

    auto model = makeModel();

    EXPECT_EQ(model->currentDepth(), DepthLevel::engineer);
    EXPECT_EQ(defaults().integer(QStringLiteral("currentDepthLevel")), 0);
    EXPECT_EQ(model->currentPreset().id, QStringLiteral("interview"));
    EXPECT_FALSE(defaults().contains(QStringLiteral("isInterviewMode")));
    EXPECT_EQ(model->jobDescription(), QStringLiteral("Old JD"));
}

TEST_F(AppModelState, PillOverlayModeLoads)
{
    defaults().setValue(QStringLiteral("overlayMode"), QStringLiteral("pill"));
    EXPECT_EQ(makeModel()->overlayMode(), OverlayMode::pill);
}

// ---- Depth migration ----------------------------------------------------------

struct DepthCase
{
    const char *name;
    std::optional<int> stored;
    std::optional<bool> migrationDone;
    DepthLevel expected;
    std::optional<int> storedAfter;
};

void PrintTo(const DepthCase &c, std::ostream *os)
{
    *os << c.name;
}

class DepthMigration : public AppModelFixture, public ::testing::WithParamInterface<DepthCase>
{
};

TEST_P(DepthMigration, LoadsAndRewritesAsExpected)
{
    const DepthCase &c = GetParam();
    if (c.stored)
        defaults().setValue(QStringLiteral("currentDepthLevel"), *c.stored);
    if (c.migrationDone)
        defaults().setValue(QStringLiteral("depthMigrationDone"), *c.migrationDone);

    auto model = makeModel();

    EXPECT_EQ(model->currentDepth(), c.expected);
    const QVariant after = defaults().object(QStringLiteral("currentDepthLevel"));
    if (c.storedAfter) {
        ASSERT_TRUE(after.isValid());
        EXPECT_EQ(after.toInt(), *c.storedAfter);
    } else {
        EXPECT_FALSE(after.isValid());
    }
    EXPECT_TRUE(defaults().object(QStringLiteral("depthMigrationDone")).toBool());
}

INSTANTIATE_TEST_SUITE_P(
    Table, DepthMigration,
    ::testing::Values(
        DepthCase{"NothingStored", std::nullopt, std::nullopt, DepthLevel::executive, std::nullopt},
        DepthCase{"LegacyThree", 3, std::nullopt, DepthLevel::executive, 2},
        DepthCase{"LegacyTwo", 2, std::nullopt, DepthLevel::architect, 1},
        DepthCase{"LegacyOne", 1, std::nullopt, DepthLevel::engineer, 0},
        DepthCase{"LegacyZeroStays", 0, std::nullopt, DepthLevel::engineer, 0},
        DepthCase{"LegacySevenClamped", 7, std::nullopt, DepthLevel::executive, 2},
        DepthCase{"LegacyNegativeClamped", -4, std::nullopt, DepthLevel::engineer, 0},
        DepthCase{"FlagFalseMigrates", 3, false, DepthLevel::executive, 2},
        DepthCase{"MigratedOneIsArchitect", 1, true, DepthLevel::architect, 1},
        DepthCase{"MigratedZeroIsEngineer", 0, true, DepthLevel::engineer, 0},
        DepthCase{"MigratedOutOfRangeKept", 5, true, DepthLevel::executive, 5},
        DepthCase{"MigratedNegativeKept", -1, true, DepthLevel::executive, -1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AppModelState, DepthChosenAfterAFreshStartIsNotShiftedAtTheNextLaunch)
{
    makeModel()->setCurrentDepth(DepthLevel::engineer);
    ASSERT_EQ(defaults().object(QStringLiteral("currentDepthLevel")).toInt(), 0);

    EXPECT_EQ(makeModel()->currentDepth(), DepthLevel::engineer);
    makeModel()->setCurrentDepth(DepthLevel::architect);
    EXPECT_EQ(makeModel()->currentDepth(), DepthLevel::architect);
}

// ---- Preset migration ---------------------------------------------------------

struct PresetCase
{
    const char *name;
    std::optional<QString> storedId;
    std::optional<bool> interviewFlag;
    bool depthStored;
    QString expectedId;
    bool rewrites; // writes the id and drops the legacy flag
};

void PrintTo(const PresetCase &c, std::ostream *os)
{
    *os << c.name;
}

class PresetMigration : public AppModelFixture, public ::testing::WithParamInterface<PresetCase>
{
};

TEST_P(PresetMigration, ResolvesTheStoredOrLegacyChoice)
{
    const PresetCase &c = GetParam();
    if (c.storedId)
        defaults().setValue(QStringLiteral("currentPresetID"), *c.storedId);
    if (c.interviewFlag)
        defaults().setValue(QStringLiteral("isInterviewMode"), *c.interviewFlag);
    if (c.depthStored) {
        defaults().setValue(QStringLiteral("currentDepthLevel"), 1);
        defaults().setValue(QStringLiteral("depthMigrationDone"), true);
    }

    auto model = makeModel();

    EXPECT_EQ(model->currentPreset().id, c.expectedId);
    if (c.rewrites) {
        EXPECT_EQ(defaults().object(QStringLiteral("currentPresetID")).toString(), c.expectedId);
        EXPECT_FALSE(defaults().contains(QStringLiteral("isInterviewMode")));
    } else {
        EXPECT_EQ(defaults().object(QStringLiteral("currentPresetID")).toString(), *c.storedId);
        EXPECT_EQ(defaults().contains(QStringLiteral("isInterviewMode")), c.interviewFlag.has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PresetMigration,
    ::testing::Values(
        PresetCase{"StoredSales", QStringLiteral("sales"), std::nullopt, false, QStringLiteral("sales"), false},
        PresetCase{"StoredIdBeatsLegacyFlag", QStringLiteral("founder"), true, true, QStringLiteral("founder"), false},
        PresetCase{"UnknownIdWithInterviewFlag", QStringLiteral("custom"), true, true, QStringLiteral("interview"), true},
        PresetCase{"WrongCaseIdFallsBack", QStringLiteral("Security"), std::nullopt, false, QStringLiteral("general"), true},
        PresetCase{"EmptyIdFallsBack", QString(), std::nullopt, false, QStringLiteral("general"), true},
        PresetCase{"NoIdWithDepthIsSecurity", std::nullopt, std::nullopt, true, QStringLiteral("security"), true},
        PresetCase{"InterviewFlagFalseWithDepth", std::nullopt, false, true, QStringLiteral("security"), true},
        PresetCase{"InterviewFlagFalseAlone", std::nullopt, false, false, QStringLiteral("general"), true},
        PresetCase{"NothingStored", std::nullopt, std::nullopt, false, QStringLiteral("general"), true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AppModelState, FallbackPresetCarriesThePersonaOverride)
{
    defaults().setValue(QStringLiteral("currentDepthLevel"), 2);
    defaults().setValue(CoachingPreset::personaOverrideKey(QStringLiteral("security")), QStringLiteral("  My persona "));

    auto model = makeModel();

    EXPECT_EQ(model->currentPreset().id, QStringLiteral("security"));
    EXPECT_EQ(model->currentPreset().promptPersona, QStringLiteral("  My persona "));
}

// ---- Observation and persistence rules ------------------------------------------

TEST_F(AppModelState, EqualAssignmentWritesAgainButNotifiesNobody)
{
    auto model = makeModel();
    QSignalSpy depthSpy(model.get(), &AppModel::currentDepthChanged);
    QSignalSpy textSpy(model.get(), &AppModel::jobDescriptionChanged);
    defaults().remove(QStringLiteral("currentDepthLevel"));

    model->setCurrentDepth(DepthLevel::executive);
    model->setJobDescription(QString());

    EXPECT_EQ(depthSpy.count(), 0);
    EXPECT_EQ(textSpy.count(), 0);
    EXPECT_EQ(defaults().object(QStringLiteral("currentDepthLevel")).toInt(), 2);
    EXPECT_TRUE(defaults().contains(QStringLiteral("jobDescription")));

    model->setCurrentDepth(DepthLevel::architect);
    model->setJobDescription(QStringLiteral("JD"));
    EXPECT_EQ(depthSpy.count(), 1);
    EXPECT_EQ(textSpy.count(), 1);
    EXPECT_EQ(defaults().object(QStringLiteral("currentDepthLevel")).toInt(), 1);
    EXPECT_EQ(defaults().object(QStringLiteral("jobDescription")).toString(), QStringLiteral("JD"));
}

TEST_F(AppModelState, EveryStoredFieldWritesItsKey)
{
    auto model = makeModel();
    model->setCurrentPreset(CoachingPreset::founder());
    model->setOverlayMode(OverlayMode::pill);
    model->setCompanyIntel(QStringLiteral("c"));
    model->setCompensationIntel(QStringLiteral("p"));
    model->setResumeContent(QStringLiteral("r"));
    model->setMeetingMinutes(QStringLiteral("m"));
    model->setAdvisoryBaseURL(QStringLiteral("https://example.test/v1"));
    model->setAdvisoryModel(QStringLiteral("a"));
    model->setAdvisoryDeliberationModel(QStringLiteral("d"));
    model->setAdvisoryAPIKey(QStringLiteral("adv"));
    settle(*model);

    EXPECT_EQ(defaults().object(QStringLiteral("currentPresetID")).toString(), QStringLiteral("founder"));
    EXPECT_EQ(defaults().object(QStringLiteral("overlayMode")).toString(), QStringLiteral("pill"));
    EXPECT_EQ(defaults().object(QStringLiteral("companyIntel")).toString(), QStringLiteral("c"));
    EXPECT_EQ(defaults().object(QStringLiteral("compensationIntel")).toString(), QStringLiteral("p"));
    EXPECT_EQ(defaults().object(QStringLiteral("resumeContent")).toString(), QStringLiteral("r"));
    EXPECT_EQ(defaults().object(QStringLiteral("meetingMinutes")).toString(), QStringLiteral("m"));
    EXPECT_EQ(defaults().object(QStringLiteral("advisoryBaseURL")).toString(), QStringLiteral("https://example.test/v1"));
    EXPECT_EQ(defaults().object(QStringLiteral("advisoryModel")).toString(), QStringLiteral("a"));
    EXPECT_EQ(defaults().object(QStringLiteral("advisoryDeliberationModel")).toString(), QStringLiteral("d"));
    EXPECT_EQ(KeychainManager::get(QStringLiteral("advisoryAPIKey")), QStringLiteral("adv"));

    // And the next launch reads them all back.
    auto next = makeModel();
    EXPECT_EQ(next->currentPreset().id, QStringLiteral("founder"));
    EXPECT_EQ(next->overlayMode(), OverlayMode::pill);
    EXPECT_EQ(next->advisoryBaseURL(), QStringLiteral("https://example.test/v1"));
    EXPECT_EQ(next->advisoryDeliberationModel(), QStringLiteral("d"));
    EXPECT_EQ(next->advisoryAPIKey(), QStringLiteral("adv"));
}

TEST_F(AppModelState, DerivedPreparationValuesNotifyOnEveryAssignment)
{
    auto model = makeModel();
    QSignalSpy guidanceSpy(model.get(), &AppModel::salaryGuidanceChanged);
    QSignalSpy matchesSpy(model.get(), &AppModel::resumeMatchesChanged);
    QSignalSpy analysisSpy(model.get(), &AppModel::jdAnalysisChanged);

    model->setSalaryGuidance(std::nullopt);
    model->setSalaryGuidance(std::nullopt);
    model->setResumeMatches({});
    model->setJdAnalysis(std::nullopt);

    EXPECT_EQ(guidanceSpy.count(), 2);
    EXPECT_EQ(matchesSpy.count(), 1);
    EXPECT_EQ(analysisSpy.count(), 1);
}

// ---- Overlay and panic ------------------------------------------------------------

struct OverlayCase
{
    const char *name;
    bool visibleBefore;
    bool panickedBefore;
    bool assign;
    bool panickedAfter;
};

void PrintTo(const OverlayCase &c, std::ostream *os)
{
    *os << c.name;
}

class OverlayPanic : public AppModelFixture, public ::testing::WithParamInterface<OverlayCase>
{
};

TEST_P(OverlayPanic, ShowingTheOverlayEndsThePanicState)
{
    const OverlayCase &c = GetParam();
    auto model = makeModel();
    model->setIsOverlayVisible(c.visibleBefore);
    model->setIsPanicked(c.panickedBefore);
    QSignalSpy panicSpy(model.get(), &AppModel::isPanickedChanged);
    QSignalSpy visibleSpy(model.get(), &AppModel::isOverlayVisibleChanged);

    model->setIsOverlayVisible(c.assign);

    EXPECT_EQ(model->isOverlayVisible(), c.assign);
    EXPECT_EQ(model->isPanicked(), c.panickedAfter);
    EXPECT_EQ(panicSpy.count(), c.panickedBefore != c.panickedAfter ? 1 : 0);
    EXPECT_EQ(visibleSpy.count(), c.visibleBefore != c.assign ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OverlayPanic,
    ::testing::Values(OverlayCase{"ShowWhilePanicked", false, true, true, false},
                      OverlayCase{"ShowAgainWhileVisibleAndPanicked", true, true, true, false},
                      OverlayCase{"ShowAgainWhenCalm", true, false, true, false},
                      OverlayCase{"HideKeepsPanic", true, true, false, true},
                      OverlayCase{"HideWhenHiddenKeepsPanic", false, true, false, true}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
