#include "AppModel.h"
#include "AudioCaptureManager.h"
#include "HotkeyManager.h"
#include "OverlayWindow.h"
#include "SessionControl.h"
#include "SettingsWindow.h"
#include "ShellCommands.h"
#include "ShellX11Fixture.h"
#include "TestEnvironment.h"
#include "TranscriptionManager.h"
#include "X11Session.h"
#include "XcbHotkeyBackend.h"

#include <QApplication>
#include <QHash>
#include <QStandardPaths>

using namespace std::chrono_literals;
using TestEnvironment::runTask;
using TestEnvironment::waitUntil;

namespace {

// What the X server says of a window's map state.
QString mapState(WId window)
{
    const QString info = X11Session::run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)})
                             .value_or(QString());
    const qsizetype at = info.indexOf(QStringLiteral("Map State: "));
    return at < 0 ? QString() : info.mid(at + 11).section(QLatin1Char('\n'), 0, 0).trimmed();
}

// The whole app with real global keys on the test's display, pressed by xdotool.
TEST_F(ShellX11Fixture, WhatToSayKeyPutsTheReplyInTheOverlayThenThePanicKeyHidesEveryWindowAndWipes)
{
    if (!hasTestAudio())
        GTEST_SKIP() << "needs the test audio server";
    if (QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
        GTEST_SKIP() << "needs xwininfo (scripts/setup.sh --tests installs it)";

    AppDelegate &app = makeApp([](AppDelegate::Options &options) {
        options.hotkeys = std::make_unique<HotkeyManager>(std::make_unique<XcbHotkeyBackend>(qgetenv("DISPLAY")));
    });
    app.launch();
    ASSERT_TRUE(app.hotkeys().registrationFailures().isEmpty());
    signIn();
    AppModel &model = app.model();
    runTask(app.session().toggleAudioCapture());
    ASSERT_TRUE(app.audioManager().isCapturing());
    app.transcriptionManager().appendTranscript(QStringLiteral("What is your budget for this quarter?"),
                                                QStringLiteral("Them"));

    standIn().chat()->enqueue(FakeChatService::Answer::deltas({QStringLiteral("Ask what "), QStringLiteral("success looks like.")}));
    X11Session::key(QStringLiteral("ctrl+alt+Return"));
    OverlayWindow *overlay = app.overlayWindow();
    ASSERT_TRUE(waitUntil(
        [&] {
            return model.advisoryText() == QStringLiteral("Ask what success looks like.") && overlay->isVisible()
                && mapState(overlay->winId()) == QStringLiteral("IsViewable");
        },
        20s))
        << model.advisoryText().toStdString();
    EXPECT_EQ(model.overlayMode(), OverlayMode::expanded);
    if (qEnvironmentVariableIsSet("KELVRIN_TEST_SCREENSHOT_DIR"))
        overlay->grab().save(qEnvironmentVariable("KELVRIN_TEST_SCREENSHOT_DIR") + QStringLiteral("/what-to-say.png"));

    // Settings open too: the panic key must take every window away.
    app.commands().openSettings();
    QWidget *settings = app.commands().settingsWindow();
    ASSERT_TRUE(settings);
    ASSERT_TRUE(waitUntil([&] { return mapState(settings->winId()) == QStringLiteral("IsViewable"); }, 10s));
    QHash<WId, QString> windows;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            windows.insert(window->winId(), QString::fromLatin1(window->metaObject()->className()));
    }
    ASSERT_GE(windows.size(), 2);

    // Unmapped, or gone altogether: either way nothing of the app is on screen.
    X11Session::key(QStringLiteral("ctrl+alt+e"));
    ASSERT_TRUE(waitUntil([&] { return model.isPanicked() && !app.audioManager().isCapturing(); }, 10s));
    QString shown;
    ASSERT_TRUE(waitUntil(
        [&] {
            shown.clear();
            for (auto it = windows.cbegin(); it != windows.cend(); ++it) {
                if (mapState(it.key()) == QStringLiteral("IsViewable"))
                    shown += it.value() + QLatin1Char(' ');
            }
            return shown.isEmpty();
        },
        10s))
        << "still mapped: " << shown.toStdString();
    for (QWidget *window : QApplication::topLevelWidgets())
        EXPECT_FALSE(window->isVisible()) << window->metaObject()->className();
    EXPECT_TRUE(model.advisoryText().isEmpty());
    EXPECT_TRUE(model.detectedQuestion().isEmpty());
    EXPECT_TRUE(app.transcriptionManager().transcriptLines().isEmpty());
    EXPECT_FALSE(model.isOverlayVisible());
}

} // namespace
