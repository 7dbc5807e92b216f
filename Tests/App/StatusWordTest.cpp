// The overlay's status word during a call on a real audio server: it says
// "Silent" only while the level shows nothing arriving, and names an outage
// of the audio server while it lasts.
#include "AppModel.h"
#include "AudioCaptureManager.h"
#include "AudioCaptureTexts.h"
#include "OverlayWindow.h"
#include "PulseAudioBackend.h"
#include "SessionControl.h"
#include "ShellFixture.h"
#include "TestAudioServer.h"
#include "TestEnvironment.h"
#include "TranscriptionManager.h"

#include <QLabel>

using namespace std::chrono_literals;
using TestEnvironment::runTask;
using TestEnvironment::waitUntil;

TEST_F(ShellFixture, TheStatusWordSaysWhatTheLevelAndTheCaptureShow)
{
    TestAudioServer server;
    ASSERT_TRUE(server.start());
    AppDelegate &app = makeApp([&](AppDelegate::Options &options) {
        options.audioBackend = std::make_shared<PulseAudioBackend>(server.serverString());
    });
    app.launch();
    signIn();
    app.model().setOverlayMode(OverlayMode::expanded);
    app.model().setIsOverlayVisible(true);
    ASSERT_TRUE(waitUntil([&] { return app.overlayWindow() && app.overlayWindow()->isVisible(); }));
    auto *panel = app.overlayWindow()->findChild<QWidget *>(QStringLiteral("expandedPanel"));
    ASSERT_TRUE(panel);
    auto *word = panel->findChild<QLabel *>(QStringLiteral("statusLabel"));
    ASSERT_TRUE(word);
    const auto says = [&](const char *expected) {
        return waitUntil([&] { return word->text() == QString::fromUtf8(expected); }, 10s);
    };

    runTask(app.session().toggleAudioCapture());
    ASSERT_TRUE(app.transcriptionManager().isTranscribing());
    // Nothing plays: nothing arrives.
    ASSERT_TRUE(says("Silent")) << word->text().toStdString();

    // Music on the call: sound arrives though no words come of it.
    server.playTone(QStringLiteral("speakers"), 440, 0.3, 30);
    EXPECT_TRUE(says("Transcribing")) << word->text().toStdString();

    server.kill();
    EXPECT_TRUE(says("Audio lost")) << word->text().toStdString();
    EXPECT_TRUE(word->parentWidget()->toolTip().startsWith(AudioCaptureTexts::serverConnectionLost()))
        << word->parentWidget()->toolTip().toStdString();
    EXPECT_TRUE(app.audioManager().isCapturing());

    ASSERT_TRUE(server.start());
    EXPECT_TRUE(waitUntil([&] { return word->text() != QStringLiteral("Audio lost"); }, 15s));
    runTask(app.session().toggleAudioCapture(), 20s);
    EXPECT_TRUE(says("Idle")) << word->text().toStdString();
}
