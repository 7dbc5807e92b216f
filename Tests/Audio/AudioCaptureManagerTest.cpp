// The capture manager's start rules and error texts for what the test server
// cannot produce for real (refusals); everything else runs on real servers.
#include "AudioCaptureError.h"
#include "AudioCaptureManager.h"
#include "AudioCaptureTexts.h"
#include "ScriptedAudioBackend.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>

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

TEST(AudioCaptureManager, ConfigurationChangeDuringStartIsReplayedOnce)
{
    Fixture f;
    int changes = 0;
    f.backend->whileOpening = [&] {
        if (changes++ < 2)
            f.backend->announceSourceRemoved(1);
    };
    EXPECT_EQ(runTask(f.manager.startCapture()), AudioCaptureManager::CaptureStartOutcome::Started);
    // Microphone and system audio at start, then one microphone re-establish.
    EXPECT_EQ(f.backend->streamsOpened, 3);
    EXPECT_FALSE(f.manager.captureError());

    // While idle a change does nothing.
    runTask(f.manager.stopCapture());
    f.backend->announceSourceRemoved(1);
    EXPECT_EQ(f.backend->streamsOpened, 3);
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
