#include "AppModelFixture.h"

#include <QSignalSpy>

namespace {

class InterviewMode : public AppModelFixture
{
protected:
    QString storedPresetId() { return defaults().object(QStringLiteral("currentPresetID")).toString(); }
};

TEST_F(InterviewMode, OnAndOffRestoresThePresetWithItsCurrentOverride)
{
    auto model = makeModel();
    model->setCurrentPreset(*CoachingPreset::builtin(QStringLiteral("sales")));
    QSignalSpy presetSpy(model.get(), &AppModel::currentPresetChanged);

    model->setIsInterviewMode(true);
    EXPECT_TRUE(model->isInterviewMode());
    EXPECT_EQ(model->currentPreset().id, QStringLiteral("interview"));
    EXPECT_EQ(storedPresetId(), QStringLiteral("interview"));

    // An override stored meanwhile applies to the restored preset.
    defaults().setValue(CoachingPreset::personaOverrideKey(QStringLiteral("sales")), QStringLiteral("Closer"));
    model->setIsInterviewMode(false);

    EXPECT_FALSE(model->isInterviewMode());
    EXPECT_EQ(model->currentPreset().id, QStringLiteral("sales"));
    EXPECT_EQ(model->currentPreset().promptPersona, QStringLiteral("Closer"));
    EXPECT_EQ(storedPresetId(), QStringLiteral("sales"));
    EXPECT_EQ(presetSpy.count(), 2);
}

TEST_F(InterviewMode, SwitchingOnTwiceRemembersTheFirstPreset)
{
    auto model = makeModel();
    model->setCurrentPreset(CoachingPreset::founder());
    model->setIsInterviewMode(true);
    model->setIsInterviewMode(true);
    model->setIsInterviewMode(false);
    EXPECT_EQ(model->currentPreset().id, QStringLiteral("founder"));
}

TEST_F(InterviewMode, OffWithNothingRememberedSelectsGeneral)
{
    defaults().setValue(QStringLiteral("currentPresetID"), QStringLiteral("interview"));
    auto model = makeModel();
    ASSERT_TRUE(model->isInterviewMode());

    model->setIsInterviewMode(false);

    EXPECT_EQ(model->currentPreset(), CoachingPreset::general());
    EXPECT_EQ(storedPresetId(), QStringLiteral("general"));
}

TEST_F(InterviewMode, OffWhileAnotherPresetIsActiveDoesNothing)
{
    auto model = makeModel();
    model->setCurrentPreset(CoachingPreset::meeting());
    defaults().remove(QStringLiteral("currentPresetID"));
    QSignalSpy presetSpy(model.get(), &AppModel::currentPresetChanged);

    model->setIsInterviewMode(false);

    EXPECT_EQ(model->currentPreset().id, QStringLiteral("meeting"));
    EXPECT_FALSE(defaults().contains(QStringLiteral("currentPresetID")));
    EXPECT_EQ(presetSpy.count(), 0);
}

TEST_F(InterviewMode, RememberedPresetSurvivesADirectChoiceOfTheInterviewPreset)
{
    auto model = makeModel();
    model->setCurrentPreset(CoachingPreset::negotiation());
    model->setIsInterviewMode(true);
    model->setIsInterviewMode(false);
    model->setCurrentPreset(CoachingPreset::interview());

    model->setIsInterviewMode(false);

    EXPECT_EQ(model->currentPreset().id, QStringLiteral("negotiation"));
}

TEST_F(InterviewMode, ClearingPreparationLeavesInterviewModeOnlyWhenActive)
{
    auto model = makeModel();
    model->setCurrentPreset(CoachingPreset::security());
    model->setIsInterviewMode(true);
    model->setJobDescription(QStringLiteral("JD"));
    model->setCompanyIntel(QStringLiteral("Co"));
    model->setCompensationIntel(QStringLiteral("Comp"));
    model->setResumeContent(QStringLiteral("CV"));
    model->setMeetingMinutes(QStringLiteral("Minutes"));
    model->setActiveJDSessionId(QStringLiteral("session-1"));
    model->setCurrentDepth(DepthLevel::engineer);

    model->clearPreparationData();

    EXPECT_EQ(model->currentPreset().id, QStringLiteral("security"));
    for (const char *key : {"jobDescription", "companyIntel", "compensationIntel", "resumeContent"}) {
        EXPECT_TRUE(defaults().contains(QLatin1String(key))) << key;
        EXPECT_TRUE(defaults().object(QLatin1String(key)).toString().isEmpty()) << key;
    }
    EXPECT_TRUE(model->jobDescription().isEmpty());
    EXPECT_TRUE(model->resumeContent().isEmpty());
    EXPECT_EQ(model->meetingMinutes(), QStringLiteral("Minutes"));
    EXPECT_EQ(model->activeJDSessionId(), QStringLiteral("session-1"));
    EXPECT_EQ(model->currentDepth(), DepthLevel::engineer);

    // With another preset active the preset is left alone.
    model->setCurrentPreset(CoachingPreset::sales());
    model->clearPreparationData();
    EXPECT_EQ(model->currentPreset().id, QStringLiteral("sales"));
}

} // namespace
