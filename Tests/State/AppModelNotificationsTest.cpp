#include "AppModelFixture.h"

#include "AccountNotifier.h"
#include "CredentialPersistError.h"
#include "KeychainManager.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QSignalSpy>

namespace {

// Lets every event queued so far run: a marker queued now runs after them.
void drainQueuedEvents()
{
    bool done = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&done] { done = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(TestEnvironment::waitUntil([&done] { return done; }));
}

class SignOut : public AppModelFixture
{
};

TEST_F(SignOut, ClearsThePreparationMaterialMinutesAndSessionOnly)
{
    auto model = makeModel();
    model->setCurrentPreset(CoachingPreset::sales());
    model->setIsInterviewMode(true);
    model->setJobDescription(QStringLiteral("JD"));
    model->setCompanyIntel(QStringLiteral("Co"));
    model->setCompensationIntel(QStringLiteral("Comp"));
    model->setResumeContent(QStringLiteral("CV"));
    model->setMeetingMinutes(QStringLiteral("Minutes"));
    model->setActiveJDSessionId(QStringLiteral("session-1"));
    JDAnalysis analysis;
    analysis.executiveTone = QStringLiteral("CISO");
    model->setJdAnalysis(analysis);
    model->generateSalaryGuidance();
    ASSERT_TRUE(model->salaryGuidance().has_value());
    model->setResumeMatches({ResumeMatch{}});
    model->setCurrentDepth(DepthLevel::architect);
    model->setOverlayMode(OverlayMode::pill);
    model->setAdvisoryModel(QStringLiteral("model-a"));
    model->setAdvisoryDeliberationModel(QStringLiteral("model-b"));
    model->setAdvisoryBaseURL(QStringLiteral("https://example.test/v1"));
    model->setOpenAIAPIKey(QStringLiteral("sk-keep"));
    model->setAdvisoryAPIKey(QStringLiteral("adv-keep"));
    // The keys reach the keyring in the background; the sign-out must find them there.
    settle(*model);
    model->setAdvisoryText(QStringLiteral("Say this"));
    model->setDetectedQuestion(QStringLiteral("Why?"));
    model->setIsPanicked(true);

    AccountNotifier::instance().postDidSignOut();
    // The change lands in a later turn of the event loop, not inside the post.
    EXPECT_EQ(model->meetingMinutes(), QStringLiteral("Minutes"));
    drainQueuedEvents();

    EXPECT_FALSE(model->jdAnalysis().has_value());
    EXPECT_FALSE(model->salaryGuidance().has_value());
    EXPECT_TRUE(model->resumeMatches().isEmpty());
    EXPECT_FALSE(model->activeJDSessionId().has_value());
    EXPECT_FALSE(model->isInterviewMode());
    EXPECT_EQ(model->currentPreset().id, QStringLiteral("sales"));
    for (const char *key : {"jobDescription", "companyIntel", "compensationIntel", "resumeContent", "meetingMinutes"}) {
        EXPECT_TRUE(model->property(key).toString().isEmpty()) << key;
        EXPECT_TRUE(defaults().contains(QLatin1String(key))) << key;
        EXPECT_TRUE(defaults().object(QLatin1String(key)).toString().isEmpty()) << key;
    }

    EXPECT_EQ(model->currentDepth(), DepthLevel::architect);
    EXPECT_EQ(model->overlayMode(), OverlayMode::pill);
    EXPECT_EQ(model->advisoryModel(), QStringLiteral("model-a"));
    EXPECT_EQ(model->advisoryDeliberationModel(), QStringLiteral("model-b"));
    EXPECT_EQ(model->advisoryBaseURL(), QStringLiteral("https://example.test/v1"));
    EXPECT_EQ(model->openAIAPIKey(), QStringLiteral("sk-keep"));
    EXPECT_EQ(model->advisoryAPIKey(), QStringLiteral("adv-keep"));
    EXPECT_EQ(KeychainManager::get(QStringLiteral("openAIAPIKey")), QStringLiteral("sk-keep"));
    EXPECT_EQ(model->advisoryText(), QStringLiteral("Say this"));
    EXPECT_EQ(model->detectedQuestion(), QStringLiteral("Why?"));
    EXPECT_TRUE(model->isPanicked());
}

TEST_F(SignOut, KeepsANonInterviewPreset)
{
    auto model = makeModel();
    model->setCurrentPreset(CoachingPreset::founder());
    AccountNotifier::instance().postDidSignOut();
    drainQueuedEvents();
    EXPECT_EQ(model->currentPreset().id, QStringLiteral("founder"));
    EXPECT_EQ(defaults().object(QStringLiteral("currentPresetID")).toString(), QStringLiteral("founder"));
}

// A notice still queued when the state goes, or posted after it, reaches no
// state: what was saved stays saved, and the next state starts from it
// without a warning it never had.
TEST_F(SignOut, NotificationsAfterTheStateIsGoneAreIgnored)
{
    auto model = makeModel();
    model->setJobDescription(QStringLiteral("JD"));
    model->setMeetingMinutes(QStringLiteral("Minutes"));
    QObject manager;
    AccountNotifier::instance().postDidSignOut();
    AccountNotifier::instance().postCredentialPersistFailed(&manager);
    model.reset();
    drainQueuedEvents();
    EXPECT_EQ(defaults().object(QStringLiteral("jobDescription")).toString(), QStringLiteral("JD"));
    EXPECT_EQ(defaults().object(QStringLiteral("meetingMinutes")).toString(), QStringLiteral("Minutes"));

    AccountNotifier::instance().postDidSignOut();
    drainQueuedEvents();
    EXPECT_EQ(defaults().object(QStringLiteral("jobDescription")).toString(), QStringLiteral("JD"));

    auto next = makeModel();
    drainQueuedEvents();
    EXPECT_EQ(next->jobDescription(), QStringLiteral("JD"));
    EXPECT_EQ(next->meetingMinutes(), QStringLiteral("Minutes"));
    EXPECT_FALSE(next->credentialWarning().has_value());
}

TEST_F(AppModelState, CredentialWarningFollowsTheFailureAndRecoveryNotices)
{
    auto model = makeModel();
    QSignalSpy spy(model.get(), &AppModel::credentialWarningChanged);
    QObject manager;

    AccountNotifier::instance().postCredentialPersistRecovered(&manager);
    drainQueuedEvents();
    EXPECT_EQ(spy.count(), 0);

    AccountNotifier::instance().postCredentialPersistFailed(&manager);
    EXPECT_FALSE(model->credentialWarning().has_value());
    drainQueuedEvents();
    EXPECT_EQ(model->credentialWarning(), CredentialPersistError::keychainRefusalWarning());

    AccountNotifier::instance().postCredentialPersistFailed(&manager);
    drainQueuedEvents();
    EXPECT_EQ(spy.count(), 1);

    AccountNotifier::instance().postCredentialPersistRecovered(&manager);
    drainQueuedEvents();
    EXPECT_FALSE(model->credentialWarning().has_value());
    EXPECT_EQ(spy.count(), 2);
}

} // namespace
