#include "Account.h"
#include "AccountNotifier.h"
#include "AdvisoryManager.h"
#include "AppModel.h"
#include "AudioCaptureManager.h"
#include "FixedAccount.h"
#include "MicLevelMeterScale.h"
#include "OverlaySettings.h"
#include "RecordingAdvisoryService.h"
#include "ScriptedAudioBackend.h"
#include "SettingsModel.h"
#include "TranscriptionManager.h"
#include "UserDefaults.h"

#include "TestEnvironment.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <limits>

using TestEnvironment::runTask;

namespace {

using Row = SettingsModel::MicTestRow;

// The settings model over the real capture manager and a scripted audio server.
class SettingsModelTest : public ::testing::Test
{
public:
    SettingsModelTest()
        : defaults(dir.filePath(QStringLiteral("settings.ini")))
        , settings(&defaults)
        , backend(std::make_shared<ScriptedAudioBackend>())
        , audio(backend, &defaults)
    {
        model.setPersistsChanges(false);
        settingsModel = std::make_unique<SettingsModel>(model, audio, transcription, advisory, settings, false);
    }
    ~SettingsModelTest() override
    {
        settingsModel.reset();
        runTask(audio.stopCapture());
        Account::install(nullptr);
    }

    QTemporaryDir dir;
    UserDefaults defaults;
    OverlaySettings settings;
    AppModel model;
    TranscriptionManager transcription;
    std::shared_ptr<ScriptedAudioBackend> backend;
    AudioCaptureManager audio;
    AdvisoryManager advisory;
    std::unique_ptr<SettingsModel> settingsModel;
};

struct MicTestCase
{
    const char *name;
    // Runs before the test button is pressed.
    std::function<void(SettingsModelTest &)> before;
    // Runs while the test's start is opening the microphone.
    std::function<void(SettingsModelTest &)> whileStarting;
    // Runs after the press has finished.
    std::function<void(SettingsModelTest &)> after;
    bool capturing;
    bool startedHere;
    Row row;
};

// Names the case in the test's listing instead of dumping the structure's bytes.
void PrintTo(const MicTestCase &testCase, std::ostream *out)
{
    *out << testCase.name;
}

class MicTestTable : public SettingsModelTest, public ::testing::WithParamInterface<MicTestCase>
{
};

void startListening(SettingsModelTest &t)
{
    runTask(t.audio.startCapture());
}

void closeWindow(SettingsModelTest &t)
{
    t.settingsModel->stopMicTestIfNeeded();
}

TEST_P(MicTestTable, PressThenWhatFollows)
{
    const MicTestCase &c = GetParam();
    if (c.before)
        c.before(*this);
    if (c.whileStarting) {
        backend->whileOpening = [this, &c] {
            backend->whileOpening = nullptr;
            c.whileStarting(*this);
        };
    }
    runTask(settingsModel->toggleMicTest());
    if (c.after)
        c.after(*this);
    EXPECT_EQ(audio.isCapturing(), c.capturing);
    if (settingsModel) {
        EXPECT_EQ(settingsModel->micTestStartedHere(), c.startedHere);
        EXPECT_EQ(settingsModel->micTestRow(), c.row);
        EXPECT_FALSE(settingsModel->isMicTestStarting());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MicTestTable,
    ::testing::Values(
        MicTestCase{"StartsWhenIdle", {}, {}, {}, true, true, Row::StopButton},
        MicTestCase{"SecondPressStops", {}, {}, [](SettingsModelTest &t) { runTask(t.settingsModel->toggleMicTest()); },
                    false, false, Row::TestButton},
        MicTestCase{"ClosingStopsTheTestsCapture", {}, {}, closeWindow, false, false, Row::TestButton},
        MicTestCase{"ListeningAlreadyRunsIsNotClaimed", startListening, {}, closeWindow, true, false,
                    Row::ListeningCaption},
        MicTestCase{"FailedStartLeavesTheButton",
                    [](SettingsModelTest &t) {
                        t.backend->microphoneStreamError = {AudioBackendError::Kind::Other, "no source"};
                    },
                    {}, {}, false, false, Row::TestButton},
        MicTestCase{"ClosedWhileStartingStopsWhatTheStartBroughtUp", {}, closeWindow, {}, false, false, Row::TestButton},
        MicTestCase{"PageGoneWhileStartingStopsCapture", {},
                    [](SettingsModelTest &t) { t.settingsModel.reset(); }, {}, false, false, Row::TestButton},
        MicTestCase{"ClosedWhileStartingThenListeningIsLeftAlone", {},
                    closeWindow,
                    [](SettingsModelTest &t) {
                        startListening(t);
                        closeWindow(t);
                    },
                    true, false, Row::ListeningCaption},
        MicTestCase{"StoppedElsewhereThenListeningAgainIsNotStoppedOnClose", {}, {},
                    [](SettingsModelTest &t) {
                        runTask(t.audio.stopCapture());
                        startListening(t);
                        closeWindow(t);
                    },
                    true, false, Row::ListeningCaption}),
    [](const ::testing::TestParamInfo<MicTestCase> &info) { return std::string(info.param.name); });

TEST_F(SettingsModelTest, RowWhileTheStartIsPendingOffersNoStopAndASecondPressDoesNothing)
{
    std::optional<Row> rowDuringStart;
    backend->whileOpening = [this, &rowDuringStart] {
        backend->whileOpening = nullptr;
        rowDuringStart = settingsModel->micTestRow();
        EXPECT_TRUE(settingsModel->isMicTestStarting());
        runTask(settingsModel->toggleMicTest());
    };
    runTask(settingsModel->toggleMicTest());
    EXPECT_EQ(rowDuringStart, Row::TestButton);
    EXPECT_EQ(backend->streamsOpened, 2); // one microphone, one system audio: a single start
    EXPECT_TRUE(settingsModel->micTestStartedHere());
}

struct MeterCase
{
    float level;
    int width;
    bool active;
};

TEST(MicLevelMeterScaleTest, BarWidthAndColourOnA200PxTrack)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const MeterCase &c : {MeterCase{0.01f, 2, false}, MeterCase{0.5f, 100, true}, MeterCase{1.5f, 200, true},
                               MeterCase{-1.0f, 2, false}, MeterCase{nan, 2, false}, MeterCase{0.0f, 2, false}}) {
        EXPECT_EQ(MicLevelMeterScale::barWidth(c.level, 200), c.width) << c.level;
        EXPECT_EQ(MicLevelMeterScale::isActive(c.level), c.active) << c.level;
    }
}

TEST_F(SettingsModelTest, DevicesListInputsOnlyAndAGoneChoiceStaysStored)
{
    backend->sourceList = {{1, "mic", "Built-in Microphone", false},
                           {2, "speakers.monitor", "Monitor of Speakers", true},
                           {5, "usb-headset", "USB Headset", false}};
    settingsModel->refreshDevices();
    const QList<SettingsModel::DeviceChoice> choices = settingsModel->deviceChoices();
    ASSERT_EQ(choices.size(), 3);
    // The default entry names the device it stands for.
    EXPECT_EQ(choices[0].title, QStringLiteral("System Default (Built-in Microphone)"));
    EXPECT_TRUE(choices[0].uid.isEmpty());
    EXPECT_EQ(choices[1].uid, QStringLiteral("mic"));
    EXPECT_EQ(choices[2].title, QStringLiteral("USB Headset"));
    EXPECT_EQ(settingsModel->microphoneNote(), QString());

    settingsModel->selectDevice(QStringLiteral("usb-headset"));
    EXPECT_EQ(UserDefaults(defaults.filePath()).string(QStringLiteral("selectedInputDeviceUID")), QStringLiteral("usb-headset"));
    backend->sourceList.removeLast();
    settingsModel->refreshDevices();
    // The choice stays, named as it was, and what records instead is said.
    ASSERT_EQ(settingsModel->deviceChoices().size(), 3);
    EXPECT_EQ(settingsModel->deviceChoices()[2].title, QStringLiteral("USB Headset (not connected)"));
    EXPECT_EQ(settingsModel->selectedDeviceUID(), QStringLiteral("usb-headset"));
    EXPECT_EQ(settingsModel->microphoneNote(),
              QStringLiteral("\u201cUSB Headset\u201d is not connected, so Kelvrin records from the default input, "
                             "\u201cBuilt-in Microphone\u201d."));

    // An unreachable server lists nothing: the default and the choice remain.
    backend->connectError = {AudioBackendError::Kind::ServerUnavailable, "gone"};
    settingsModel->refreshDevices();
    ASSERT_EQ(settingsModel->deviceChoices().size(), 2);
    EXPECT_EQ(settingsModel->deviceChoices()[0].title, QStringLiteral("System Default"));
}

TEST_F(SettingsModelTest, AccountSwitchesFollowTheNotifier)
{
    QSignalSpy changed(settingsModel.get(), &SettingsModel::changed);
    Account::install(std::make_shared<FixedAccount>(std::nullopt));
    AccountNotifier::instance().postAccountChanged();
    EXPECT_FALSE(settingsModel->isSignedIn());
    Account::install(std::make_shared<FixedAccount>(QStringLiteral("user-1")));
    AccountNotifier::instance().postDidSignIn();
    EXPECT_TRUE(settingsModel->isSignedIn());
    Account::install(std::make_shared<FixedAccount>(QStringLiteral("")));
    AccountNotifier::instance().postDidSignOut();
    EXPECT_FALSE(settingsModel->isSignedIn()); // an empty id counts as signed out
    EXPECT_GE(changed.count(), 3);
}

TEST_F(SettingsModelTest, StatusTexts)
{
    EXPECT_EQ(settingsModel->transcriptionStatusText(), QStringLiteral("Transcription: Inactive"));
    EXPECT_EQ(settingsModel->advisoryStatusText(), QStringLiteral("Advisory: Not configured"));
    QSignalSpy changed(settingsModel.get(), &SettingsModel::changed);
    advisory.setAdvisoryService(std::make_shared<RecordingAdvisoryService>());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(settingsModel->advisoryStatusText(), QStringLiteral("Advisory: Ready"));
}

TEST_F(SettingsModelTest, RetentionSwitchStoresAndChangesTheCaptionAtOnce)
{
    EXPECT_TRUE(settingsModel->transcriptRetentionEnabled());
    EXPECT_EQ(settingsModel->retentionCaption(), SettingsModel::retentionOnCaption());
    QSignalSpy changed(settingsModel.get(), &SettingsModel::changed);
    settingsModel->setTranscriptRetentionEnabled(false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(settingsModel->retentionCaption(), SettingsModel::retentionOffCaption());
    EXPECT_FALSE(UserDefaults(defaults.filePath()).boolValue(QStringLiteral("transcriptRetentionEnabled")));
    EXPECT_FALSE(OverlaySettings(&defaults).transcriptRetentionEnabled());
}

TEST_F(SettingsModelTest, PanicClosesTheHistorySheet)
{
    settingsModel->setShowingMeetingHistory(true);
    QSignalSpy showing(settingsModel.get(), &SettingsModel::showingMeetingHistoryChanged);
    model.setPanicToken(model.panicToken() + 1);
    EXPECT_FALSE(settingsModel->showingMeetingHistory());
    EXPECT_EQ(showing.count(), 1);
}

TEST_F(SettingsModelTest, StealthChoiceReadsAnyOtherValueAsAutomaticAndStoresZeroOrOne)
{
    for (const auto &[stored, shown] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{2, 0}, std::pair{7, 0}}) {
        settings.setStealthOverride(stored);
        EXPECT_EQ(settingsModel->stealthChoice(), shown) << stored;
    }
    settingsModel->chooseStealth(1);
    EXPECT_EQ(defaults.integer(QStringLiteral("stealthOverride")), 1);
    settingsModel->chooseStealth(0);
    EXPECT_EQ(defaults.integer(QStringLiteral("stealthOverride")), 0);
}

TEST_F(SettingsModelTest, AsrModeChangeSetsTheTranscriptionMode)
{
    using Mode = TranscriptionManager::TranscriptionMode;
    for (const auto &[stored, mode] : {std::pair{"local", Mode::Local}, std::pair{"batch", Mode::Batch},
                                       std::pair{"realtime", Mode::Realtime}, std::pair{"other", Mode::Realtime}}) {
        settingsModel->setAsrMode(QString::fromLatin1(stored));
        EXPECT_EQ(transcription.transcriptionMode(), mode) << stored;
    }
    EXPECT_EQ(defaults.string(QStringLiteral("asrMode")), QStringLiteral("other"));
}

TEST(OverlaySettingsTest, SettingsWindowKeysDefaultsAndStoredValues)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("settings.ini")));
    {
        OverlaySettings fresh(&defaults);
        EXPECT_EQ(fresh.asrMode(), QStringLiteral("realtime"));
        EXPECT_TRUE(fresh.selectedInputDeviceUID().isEmpty());
        EXPECT_TRUE(fresh.transcriptRetentionEnabled());
        EXPECT_EQ(fresh.stealthOverride(), 0);
        QSignalSpy retention(&fresh, &OverlaySettings::transcriptRetentionEnabledChanged);
        fresh.setTranscriptRetentionEnabled(false);
        fresh.setTranscriptRetentionEnabled(false);
        EXPECT_EQ(retention.count(), 1);
        fresh.setSelectedInputDeviceUID(QStringLiteral("usb"));
        fresh.setStealthOverride(2);
    }
    const OverlaySettings reread(&defaults);
    EXPECT_FALSE(reread.transcriptRetentionEnabled());
    EXPECT_EQ(reread.selectedInputDeviceUID(), QStringLiteral("usb"));
    EXPECT_EQ(reread.stealthOverride(), 2);
}

} // namespace
