#include "Account.h"
#include "AccountNotifier.h"
#include "AccountProviding.h"
#include "AdvisoryManager.h"
#include "AppModel.h"
#include "AudioCaptureManager.h"
#include "FixedAccount.h"
#include "ManualViewClock.h"
#include "MicLevelMeter.h"
#include "OnboardingModel.h"
#include "OnboardingView.h"
#include "OverlaySettings.h"
#include "PermissionProbe.h"
#include "RecordingAdvisoryService.h"
#include "ScriptedAudioBackend.h"
#include "SettingsModel.h"
#include "SettingsView.h"
#include "TranscriptionManager.h"
#include "UserDefaults.h"

#include "TestEnvironment.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using TestEnvironment::waitUntil;

namespace {

QString snapshotPath(const QString &name)
{
    const QString folder = QStringLiteral(KELVRIN_BINARY_DIR "/Tests/Views/snapshots");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name + QStringLiteral(".png");
}

void saveSnapshot(QWidget &widget, const QString &name)
{
    for (int round = 0; round < 8; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(widget.grab().save(snapshotPath(name)));
}

// An account that a sign-out really signs out, as the account manager does.
class SwitchableAccount final : public AccountProviding
{
public:
    std::optional<QString> id = QStringLiteral("user-1");
    int logOuts = 0;

    std::optional<QString> backendCredential() const override { return std::nullopt; }
    QCoro::Task<void> refresh() override { co_return; }
    std::optional<QString> principalId() const override { return id; }
    QCoro::Task<void> sendLoginCode(QString) override { co_return; }
    QCoro::Task<void> logIn(QString, QString) override { co_return; }
    void logOut() override
    {
        ++logOuts;
        id.reset();
        AccountNotifier::instance().postDidSignOut();
    }
};

class SettingsWidgetsTest : public ::testing::Test
{
protected:
    SettingsWidgetsTest()
        : defaults(dir.filePath(QStringLiteral("settings.ini")))
        , settings(&defaults)
        , backend(std::make_shared<ScriptedAudioBackend>())
        , audio(backend, &defaults)
    {
        model.setPersistsChanges(false);
    }
    ~SettingsWidgetsTest() override
    {
        view.reset();
        TestEnvironment::runTask(audio.stopCapture());
        Account::install(nullptr);
    }

    SettingsView &makeView()
    {
        view = std::make_unique<SettingsView>(model, audio, transcription, advisory, settings, false);
        view->resize(450, 900);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get(), TestEnvironment::windowExposeTimeoutMs));
        return *view;
    }

    template<typename T = QWidget>
    T *find(const char *name) const
    {
        T *widget = view->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QString text(const char *name) const
    {
        if (auto *label = view->findChild<QLabel *>(QString::fromLatin1(name)))
            return label->text();
        auto *button = find<QAbstractButton>(name);
        return button ? button->text() : QString();
    }
    bool shown(const char *name) const
    {
        QWidget *widget = view->findChild<QWidget *>(QString::fromLatin1(name));
        return widget && widget->isVisibleTo(view.get());
    }

    QTemporaryDir dir;
    UserDefaults defaults;
    OverlaySettings settings;
    AppModel model;
    TranscriptionManager transcription;
    std::shared_ptr<ScriptedAudioBackend> backend;
    AudioCaptureManager audio;
    AdvisoryManager advisory;
    std::unique_ptr<SettingsView> view;
};

TEST_F(SettingsWidgetsTest, SignedOut)
{
    Account::install(std::make_shared<FixedAccount>(std::nullopt));
    makeView();
    EXPECT_TRUE(shown("signInCard"));
    EXPECT_FALSE(shown("signedInRow"));
    EXPECT_EQ(text("settingsTitle"), QStringLiteral("Kelvrin Settings"));
    EXPECT_EQ(text("transcriptionStatus"), QStringLiteral("Transcription: Inactive"));
    EXPECT_EQ(text("advisoryStatus"), QStringLiteral("Advisory: Not configured"));
    EXPECT_EQ(text("micTestButton"), QStringLiteral("Test Microphone"));
    EXPECT_FALSE(shown("micTestListening"));
    EXPECT_EQ(text("retentionCaption"), SettingsModel::retentionOnCaption());
    EXPECT_EQ(text("transcriptionCaption"), SettingsModel::transcriptionCaption());
    EXPECT_TRUE(find<QAbstractButton>("asrRealtime")->isChecked());
    // No radio group that could not keep its promise: the note in its place.
    EXPECT_EQ(text("stealthNote"), SettingsModel::stealthNoteText());
    EXPECT_EQ(view->findChild<QWidget *>(QStringLiteral("stealthAutomatic")), nullptr);
    EXPECT_FALSE(shown("keychainError"));
    auto *picker = find<QComboBox>("devicePicker");
    ASSERT_EQ(picker->count(), 2); // "System Default" and the one scripted input
    EXPECT_EQ(picker->itemText(0), QStringLiteral("System Default (Microphone)"));
    saveSnapshot(*view, QStringLiteral("settings-signed-out"));
}

TEST_F(SettingsWidgetsTest, SignedInWithWarningsThenSignOut)
{
    auto account = std::make_shared<SwitchableAccount>();
    Account::install(account);
    model.setCredentialWarning(QStringLiteral("Your sign-in couldn't be saved to the keyring; you'll sign in again next time."));
    model.setKeychainError(QStringLiteral("Couldn't save the API key: the keyring is locked."));
    advisory.setAdvisoryService(std::make_shared<RecordingAdvisoryService>());
    settings.setTranscriptRetentionEnabled(false);
    settings.setStealthOverride(2);
    settings.setAsrMode(QStringLiteral("local"));
    makeView();
    EXPECT_FALSE(find<QAbstractButton>("asrRealtime")->isChecked());
    EXPECT_FALSE(shown("signInCard"));
    EXPECT_TRUE(shown("signedInRow"));
    EXPECT_EQ(text("signedInLabel"), QStringLiteral("Signed in"));
    EXPECT_TRUE(shown("credentialWarning"));
    EXPECT_TRUE(text("credentialWarning").startsWith(QStringLiteral("Your sign-in couldn't")));
    EXPECT_TRUE(shown("keychainError"));
    EXPECT_EQ(text("advisoryStatus"), QStringLiteral("Advisory: Ready"));
    EXPECT_EQ(text("retentionCaption"), SettingsModel::retentionOffCaption());
    saveSnapshot(*view, QStringLiteral("settings-signed-in-warnings"));

    QTest::mouseClick(find<QPushButton>("signOutButton"), Qt::LeftButton);
    EXPECT_EQ(account->logOuts, 1);
    EXPECT_TRUE(shown("signInCard"));
    EXPECT_FALSE(shown("signedInRow"));
    EXPECT_FALSE(shown("credentialWarning"));
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(settings.stealthOverride(), 2); // shown as a note, kept as stored
}

TEST_F(SettingsWidgetsTest, MicTestButtonAndClosingTheWindowEndTheTestsCapture)
{
    Account::install(std::make_shared<FixedAccount>(QStringLiteral("user-1")));
    makeView();
    QTest::mouseClick(find<QPushButton>("micTestButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return audio.isCapturing(); }));
    EXPECT_EQ(text("micTestButton"), QStringLiteral("Stop Test"));
    view->close();
    EXPECT_FALSE(audio.isCapturing());

    // Listening that runs for the overlay: the caption, and closing leaves it on.
    TestEnvironment::runTask(audio.startCapture());
    view->show();
    EXPECT_TRUE(shown("micTestListening"));
    EXPECT_FALSE(shown("micTestButton"));
    view->close();
    EXPECT_TRUE(audio.isCapturing());
}

TEST_F(SettingsWidgetsTest, HistorySheetOpensFromTheButtonAndClosesOnPanic)
{
    Account::install(std::make_shared<FixedAccount>(QStringLiteral("user-1")));
    makeView();
    int built = 0;
    view->setMeetingHistoryFactory([&built] {
        ++built;
        auto *sheet = new QLabel(QStringLiteral("history"));
        sheet->setObjectName(QStringLiteral("historyContent"));
        return sheet;
    });
    QTest::mouseClick(find<QPushButton>("manageHistoryButton"), Qt::LeftButton);
    ASSERT_NE(view->historySheet(), nullptr);
    EXPECT_EQ(built, 1);
    EXPECT_TRUE(view->historySheet()->isVisible());
    model.setPanicToken(model.panicToken() + 1);
    EXPECT_TRUE(waitUntil([&] { return view->historySheet() == nullptr; }));
    EXPECT_FALSE(view->model().showingMeetingHistory());
}

class SettableProbe final : public PermissionProbe
{
public:
    explicit SettableProbe(bool mic, bool screen)
        : m_mic(mic)
        , m_screen(screen)
    {
    }
    bool microphoneAvailable() override { return m_mic; }
    bool screenCaptureAvailable() override { return m_screen; }

private:
    bool m_mic;
    bool m_screen;
};

TEST(OnboardingViewTest, TextsPerStateAndGetStarted)
{
    for (const auto &[mic, screen, tray, name] :
         {std::tuple{true, false, true, "onboarding"}, std::tuple{false, true, false, "onboarding-no-tray"}}) {
        int done = 0;
        OnboardingView view(std::make_unique<SettableProbe>(mic, screen), tray, [&done] { ++done; },
                            std::make_shared<ManualViewClock>());
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, TestEnvironment::windowExposeTimeoutMs));
        auto label = [&view](const char *objectName) {
            auto *widget = view.findChild<QLabel *>(QString::fromLatin1(objectName));
            EXPECT_NE(widget, nullptr) << objectName;
            return widget ? widget : new QLabel(&view);
        };
        EXPECT_EQ(view.size(), QSize(520, 720));
        EXPECT_EQ(label("onboardingTitle")->text(), QStringLiteral("Welcome to Kelvrin"));
        EXPECT_EQ(label("microphoneStatus")->accessibleName(), mic ? QStringLiteral("Granted") : QStringLiteral("Not available"));
        EXPECT_EQ(label("screenStatus")->accessibleName(), screen ? QStringLiteral("Granted") : QStringLiteral("Not available"));
        EXPECT_EQ(label("microphoneDetail")->text(), view.model().microphoneRow().detail);
        EXPECT_EQ(label("trayTitle")->text(), view.model().trayTitle());
        EXPECT_EQ(label("shortcutKeys0")->text(), QStringLiteral("Ctrl+Alt+Return"));
        EXPECT_TRUE(label("consentNotice")->text().contains(QStringLiteral("Screen sharing shows Kelvrin")));
        EXPECT_TRUE(view.model().isPolling());
        // No button asks for a permission or a relaunch: only these two.
        QStringList buttons;
        for (QPushButton *button : view.findChildren<QPushButton *>())
            buttons << button->text();
        buttons.sort();
        EXPECT_EQ(buttons, (QStringList{QStringLiteral("Get Started"), QStringLiteral("Learn more about your data"),
                                        QStringLiteral("Re-check permissions")}));
        saveSnapshot(view, QString::fromLatin1(name));

        QTest::mouseClick(view.findChild<QPushButton *>(QStringLiteral("getStartedButton")), Qt::LeftButton);
        EXPECT_EQ(done, 1);
        EXPECT_TRUE(view.isVisible()); // the host closes it
        view.hide();
        EXPECT_FALSE(view.model().isPolling());
    }
}

} // namespace
