// The capture manager's start rules and error texts for what the test server
// cannot produce for real (refusals); everything else runs on real servers.
#include "AudioCaptureError.h"
#include "AudioCaptureManager.h"
#include "AudioCaptureTexts.h"
#include "ScriptedAudioBackend.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

using namespace std::chrono_literals;
using TestEnvironment::runTask;

namespace {

const AudioBackendError kDenied{AudioBackendError::Kind::AccessDenied, "Access denied"};

struct Fixture
{
    UserDefaults defaults{TestEnvironment::tempRoot() + "/manager-defaults.ini"};
    std::shared_ptr<ScriptedAudioBackend> backend = std::make_shared<ScriptedAudioBackend>();
    AudioCaptureManager manager{backend, &defaults};
};

} // namespace

TEST(AudioCaptureManager, RefusedMicrophoneAccessFailsTheStartWithThePermissionText)
{
    for (bool atConnect : {true, false}) {
        SCOPED_TRACE(atConnect ? "refused at connect" : "refused at the stream");
        Fixture f;
        (atConnect ? f.backend->connectError : f.backend->microphoneStreamError) = kDenied;
        try {
            runTask(f.manager.startCapture());
            FAIL() << "start succeeded";
        } catch (const AudioCaptureError &error) {
            EXPECT_EQ(error.errorCase(), AudioCaptureError::Case::PermissionDenied);
            EXPECT_EQ(error.recoverySuggestion(), AudioCaptureTexts::permissionDeniedSuggestion());
        }
        EXPECT_EQ(f.manager.captureError(), AudioCaptureTexts::microphonePermissionDenied());
        EXPECT_FALSE(f.manager.isCapturing());
        EXPECT_FALSE(f.manager.processor().isActive());

        // Not left "starting": once access is granted the next start works and clears the text.
        f.backend->connectError = {};
        f.backend->microphoneStreamError = {};
        EXPECT_EQ(runTask(f.manager.startCapture()), AudioCaptureManager::CaptureStartOutcome::Started);
        EXPECT_FALSE(f.manager.captureError());
    }
}

TEST(AudioCaptureManager, RefusedSystemAudioKeepsTheMicrophoneAndClearsWhenItWorksAgain)
{
    Fixture f;
    f.backend->monitorStreamError = kDenied;
    EXPECT_EQ(runTask(f.manager.startCapture()), AudioCaptureManager::CaptureStartOutcome::Started);
    EXPECT_TRUE(f.manager.isCapturing());
    EXPECT_EQ(f.manager.captureError(), AudioCaptureTexts::systemAudioAccessDenied());
    EXPECT_EQ(f.manager.captureErrorKind(), AudioCaptureManager::CaptureErrorKind::SystemAudioAccessDenied);

    f.backend->monitorStreamError = {};
    f.backend->announceDefaultSinkChange();
    EXPECT_FALSE(f.manager.captureError());
}

TEST(AudioCaptureManager, NoMicrophoneFailsTheStart)
{
    Fixture f;
    // Only a monitor: the server's default input is an output's monitor.
    f.backend->sourceList = {{2, "speakers.monitor", "Monitor", true}};
    f.backend->defaultSource = "speakers.monitor";
    EXPECT_THROW(runTask(f.manager.startCapture()), AudioCaptureError);
    EXPECT_EQ(f.manager.captureError(), AudioCaptureTexts::microphoneCaptureFailed());
    EXPECT_FALSE(f.manager.isCapturing());
    EXPECT_EQ(f.backend->streamsOpened, 0);
}

TEST(AudioCaptureManager, ConfigurationChangeDuringStartIsReplayedAfterIt)
{
    Fixture f;
    f.backend->sourceList.append({4, "headset", "Headset", false});
    int changes = 0;
    f.backend->whileOpening = [&] {
        if (changes++ < 2) {
            f.backend->defaultSource = "headset";
            f.backend->announceDefaultSourceChange();
        }
    };
    EXPECT_EQ(runTask(f.manager.startCapture()), AudioCaptureManager::CaptureStartOutcome::Started);
    // Microphone and system audio at start; then the microphone follows the new default input.
    EXPECT_EQ(f.backend->streamsOpened, 2);
    EXPECT_EQ(f.backend->recordingSources(), QStringList({"headset", "speakers.monitor"}));
    EXPECT_FALSE(f.manager.captureError());

    // While idle a change does nothing.
    runTask(f.manager.stopCapture());
    f.backend->defaultSource = "mic";
    f.backend->announceDefaultSourceChange();
    f.backend->announceSourceRemoved(4);
    EXPECT_EQ(f.backend->streamsOpened, 2);
    EXPECT_EQ(f.backend->streamsMoved, 1);
}

// Unplugging the microphone in use comes as three pieces of news: the device
// went, the default input changed, and the server moved the recording (on
// PipeWire its session manager does, onto the next input; with no input left,
// onto a monitor). In whatever order they come, capture follows the server's
// move and never reopens the microphone.
TEST(AudioCaptureManager, AnUnpluggedMicrophoneFollowsTheServersMoveWhateverTheOrderOfTheNews)
{
    enum class News { DeviceGone, DefaultChanged, RecordingMoved };
    struct Case
    {
        const char *name;
        QString nextInput; // where the server moves the recording
        QStringList recordsFrom;
        std::optional<QString> error;
    };
    const Case cases[] = {
        {"another microphone left", "internal_mic", {"internal_mic", "speakers.monitor"}, std::nullopt},
        {"only a monitor left", "speakers.monitor", {"speakers.monitor"}, AudioCaptureTexts::microphoneDisconnected()},
    };
    for (const Case &c : cases) {
        std::array<News, 3> order{News::DeviceGone, News::DefaultChanged, News::RecordingMoved};
        do {
            SCOPED_TRACE(::testing::Message() << c.name << ", news in order " << int(order[0]) << int(order[1])
                                              << int(order[2]));
            Fixture f;
            f.backend->sourceList = {{1, "usb_mic", "USB Microphone", false},
                                     {5, "internal_mic", "Internal Microphone", false},
                                     {2, "speakers.monitor", "Monitor", true}};
            if (c.nextInput == "speakers.monitor")
                f.backend->sourceList.removeAt(1);
            f.backend->defaultSource = "usb_mic";
            ASSERT_EQ(runTask(f.manager.startCapture()), AudioCaptureManager::CaptureStartOutcome::Started);
            ASSERT_EQ(f.backend->recordingSources(), QStringList({"speakers.monitor", "usb_mic"}));

            // The device is gone at once; the server tells of it piece by piece.
            f.backend->sourceList.removeFirst();
            for (News news : order) {
                switch (news) {
                case News::DeviceGone:
                    f.backend->announceSourceRemoved(1);
                    break;
                case News::DefaultChanged:
                    f.backend->defaultSource = c.nextInput;
                    f.backend->announceDefaultSourceChange();
                    break;
                case News::RecordingMoved:
                    f.backend->moveStreams("usb_mic", c.nextInput);
                    break;
                }
                QCoreApplication::processEvents();
            }
            EXPECT_EQ(f.backend->streamsOpened, 2) << "the microphone was reopened";
            EXPECT_EQ(f.backend->recordingSources(), c.recordsFrom);
            EXPECT_EQ(f.manager.captureError(), c.error);
            EXPECT_TRUE(f.manager.isCapturing());
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

// A server that neither moves nor ends the recording of a device that went
// leaves it recording nothing: after a moment capture says so.
TEST(AudioCaptureManager, AMicrophoneLeftOnAVanishedDeviceIsGivenUpAfterAMoment)
{
    Fixture f;
    f.backend->sourceList = {{1, "usb_mic", "USB Microphone", false}, {2, "speakers.monitor", "Monitor", true}};
    f.backend->defaultSource = "usb_mic";
    ASSERT_EQ(runTask(f.manager.startCapture()), AudioCaptureManager::CaptureStartOutcome::Started);
    f.backend->sourceList.removeFirst();
    f.backend->announceSourceRemoved(1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.manager.captureError()) << "the server's news is waited for";
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return f.manager.captureError().has_value(); }, 5s));
    EXPECT_EQ(f.manager.captureError(), AudioCaptureTexts::microphoneDisconnected());
    EXPECT_EQ(f.backend->recordingSources(), QStringList{"speakers.monitor"});
}

TEST(AudioCaptureManager, AnOutputWithoutMonitorIsReportedAndTheMicrophoneRuns)
{
    // PulseAudio gives every sink a monitor; other servers behind its API need not.
    Fixture f;
    f.backend->sink->monitorSourceName.clear();
    EXPECT_EQ(runTask(f.manager.startCapture()), AudioCaptureManager::CaptureStartOutcome::Started);
    EXPECT_TRUE(f.manager.isCapturing());
    EXPECT_EQ(f.manager.captureError(), AudioCaptureTexts::systemAudioFailedPrefix()
                                            + AudioCaptureTexts::outputDeviceWithoutMonitor("Speakers"));
    EXPECT_EQ(f.backend->streamsOpened, 1);
}
