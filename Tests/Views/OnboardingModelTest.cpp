#include "HotkeyReach.h"
#include "ManualViewClock.h"
#include "OnboardingModel.h"
#include "PermissionProbe.h"
#include "ScreenGrabber.h"
#include "ScriptedAudioBackend.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace std::chrono_literals;

namespace {

class FakeProbe final : public PermissionProbe
{
public:
    bool microphoneAvailable() override
    {
        ++checks;
        return mic;
    }
    bool screenCaptureAvailable() override { return screen; }

    bool mic = false;
    bool screen = false;
    int checks = 0;
};

class FixedGrabber final : public ScreenGrabber
{
public:
    explicit FixedGrabber(bool can)
        : m_can(can)
    {
    }
    Result grabMainDisplay() override
    {
        ++grabs;
        return {};
    }
    bool canCapture() const override { return m_can; }
    int grabs = 0;

private:
    bool m_can;
};

struct ProbeCase
{
    bool mic;
    bool screen;
};

TEST(OnboardingModelTest, RowsPerProbeState)
{
    for (const ProbeCase &c : {ProbeCase{false, false}, ProbeCase{true, false}, ProbeCase{false, true}, ProbeCase{true, true}}) {
        FakeProbe probe;
        probe.mic = c.mic;
        probe.screen = c.screen;
        OnboardingModel model(probe, true, std::make_shared<ManualViewClock>());
        const OnboardingModel::PermissionRow mic = model.microphoneRow();
        const OnboardingModel::PermissionRow screen = model.screenRow();
        SCOPED_TRACE(testing::Message() << "mic " << c.mic << " screen " << c.screen);
        EXPECT_EQ(mic.title, QStringLiteral("Microphone"));
        EXPECT_EQ(mic.granted, c.mic);
        // A missing check says what to look at; a granted one says what it is for.
        EXPECT_EQ(mic.detail.contains(QStringLiteral("Check")), !c.mic) << mic.detail.toStdString();
        EXPECT_EQ(mic.detail.startsWith(QStringLiteral("Captures your voice")), c.mic);
        EXPECT_EQ(screen.granted, c.screen);
        EXPECT_EQ(screen.detail.contains(QStringLiteral("X11")), !c.screen) << screen.detail.toStdString();
        EXPECT_TRUE(screen.detail.contains(QStringLiteral("Ask about screen")));
    }
}

TEST(OnboardingModelTest, PollsEveryOneAndAHalfSecondsOnlyWhileShown)
{
    FakeProbe probe;
    auto clock = std::make_shared<ManualViewClock>();
    OnboardingModel model(probe, true, clock);
    QSignalSpy changed(&model, &OnboardingModel::statusChanged);
    EXPECT_FALSE(model.isPolling());

    model.setShown(true);
    probe.mic = true;
    clock->advance(1499ms);
    EXPECT_FALSE(model.microphoneRow().granted);
    clock->advance(1ms);
    EXPECT_TRUE(model.microphoneRow().granted);
    EXPECT_EQ(changed.count(), 1);
    const int checks = probe.checks;
    clock->advance(1500ms * 3);
    EXPECT_EQ(probe.checks, checks + 3);
    EXPECT_EQ(changed.count(), 1); // nothing changed: nothing to redraw

    model.setShown(false);
    EXPECT_FALSE(model.isPolling());
    probe.screen = true;
    clock->advance(10s);
    EXPECT_FALSE(model.screenRow().granted);
    model.refreshStatus(); // "Re-check permissions"
    EXPECT_TRUE(model.screenRow().granted);
}

TEST(OnboardingModelTest, TrayHintWithAndWithoutATrayAndNoPromiseOfInvisibility)
{
    FakeProbe probe;
    const OnboardingModel withTray(probe, true, std::make_shared<ManualViewClock>());
    const OnboardingModel withoutTray(probe, false, std::make_shared<ManualViewClock>());
    EXPECT_TRUE(withTray.trayTitle().contains(QStringLiteral("tray")));
    EXPECT_TRUE(withoutTray.trayTitle().contains(QStringLiteral("no system tray")));
    EXPECT_TRUE(withoutTray.trayDetail().contains(QStringLiteral("Ctrl+Alt+C")));
    EXPECT_TRUE(withoutTray.trayDetail().contains(QStringLiteral("Ctrl+Alt+E")));
    // Without a tray the menu is on the overlay's right click, not behind its buttons.
    EXPECT_TRUE(withoutTray.trayDetail().contains(QStringLiteral("Right-click the overlay for the menu")));
    EXPECT_FALSE(withoutTray.trayDetail().contains(QStringLiteral("buttons")));
    EXPECT_TRUE(withTray.consentNotice().contains(QStringLiteral("Screen sharing shows Kelvrin")));

    QStringList texts{withTray.subtitle(), withTray.trayTitle(), withTray.trayDetail(), withoutTray.trayDetail(),
                      withTray.consentNotice(), withTray.microphoneRow().detail, withTray.screenRow().detail};
    for (const OnboardingModel::ShortcutRow &row : withTray.shortcuts())
        texts << row.keys << row.description;
    for (const QString &text : texts) {
        for (const char *word : {"invisible", "menu bar", "Dock", "Mac", "⌘", "System Settings", "Relaunch"})
            EXPECT_FALSE(text.contains(QString::fromUtf8(word))) << text.toStdString() << " / " << word;
    }
    const QList<OnboardingModel::ShortcutRow> shortcuts = withTray.shortcuts();
    ASSERT_EQ(shortcuts.size(), 6);
    EXPECT_EQ(shortcuts[1].keys, QStringLiteral("Ctrl+Alt+E"));
    EXPECT_EQ(shortcuts[5].keys, QStringLiteral("Ctrl+Alt+7 / 8 / 9"));
}

// Without a tray the hot keys are the way back to the overlay: each of the two
// is described as it stands, from the one place that decides where keys work.
TEST(OnboardingModelTest, WithoutATrayEachKeyIsToldByItsOwnReach)
{
    const quint32 toggle = quint32(HotkeyAction::ToggleOverlay);
    const quint32 panic = quint32(HotkeyAction::Panic);
    struct Row
    {
        const char *name;
        QSet<quint32> ours; // the desktop's shortcuts run these
        QHash<quint32, QString> heldBy;
        QStringList says;
        QStringList saysNot;
    };
    const Row rows[] = {
        {"both everywhere", {toggle, panic}, {},
         {QStringLiteral("so use the hot keys: Ctrl+Alt+C shows or hides the overlay, Ctrl+Alt+E hides everything and "
                         "stops listening.")},
         {QStringLiteral("do not work")}},
        {"the panic key only in the app", {toggle}, {},
         {QStringLiteral("Ctrl+Alt+C shows or hides the overlay from any window."),
          QStringLiteral("Ctrl+Alt+E hides everything and stops listening only while one of Kelvrin's windows has the "
                         "focus.")},
         {QStringLiteral("Keep the overlay on screen"), QStringLiteral("Ctrl+Alt+C and")}},
        {"the overlay key only in the app", {panic}, {},
         {QStringLiteral("Ctrl+Alt+E hides everything and stops listening from any window."),
          QStringLiteral("Keep the overlay on screen.")},
         {QStringLiteral("Ctrl+Alt+E hides everything and stops listening only")}},
        {"the panic key held by the user's own shortcut", {toggle}, {{panic, QStringLiteral("Screenshot")}},
         {QStringLiteral("Ctrl+Alt+E does nothing here: GNOME uses it for \u201cScreenshot\u201d.")},
         {QStringLiteral("Keep the overlay on screen")}},
    };
    FakeProbe probe;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        HotkeyReach reach(true);
        HotkeyReach::GlobalKeys none;
        none.pending = false;
        for (const HotkeyName &name : HotkeyNames::all())
            none.unsupported.insert(quint32(name.action));
        reach.setGlobalKeys(none);
        reach.setDesktopShortcuts(QStringLiteral("GNOME"), row.ours, row.heldBy);
        HotkeyReach::setShared(&reach);
        const QString detail = OnboardingModel(probe, false, std::make_shared<ManualViewClock>()).trayDetail();
        HotkeyReach::setShared(nullptr);
        for (const QString &part : row.says)
            EXPECT_TRUE(detail.contains(part)) << detail.toStdString() << "\n  lacks: " << part.toStdString();
        for (const QString &part : row.saysNot)
            EXPECT_FALSE(detail.contains(part)) << detail.toStdString() << "\n  has: " << part.toStdString();
        EXPECT_TRUE(detail.endsWith(QStringLiteral("Right-click the overlay for the menu with presets, Panic Hide, "
                                                   "Settings, Start Listening, and Quit.")));
    }
}

TEST(SystemPermissionProbeTest, MicrophoneNeedsAnInputThatIsNotAMonitorAndScreenAsksTheGrabber)
{
    auto backend = std::make_shared<ScriptedAudioBackend>();
    auto grabber = std::make_shared<FixedGrabber>(false);
    const std::unique_ptr<PermissionProbe> probe = PermissionProbe::system(backend, grabber);
    EXPECT_TRUE(probe->microphoneAvailable());
    backend->sourceList = {{2, "speakers.monitor", "Monitor of Speakers", true}};
    EXPECT_FALSE(probe->microphoneAvailable());
    backend->sourceList = {{1, "mic", "Microphone", false}};
    backend->connectError = {AudioBackendError::Kind::ServerUnavailable, "no server"};
    EXPECT_FALSE(probe->microphoneAvailable());

    EXPECT_FALSE(probe->screenCaptureAvailable());
    EXPECT_TRUE(PermissionProbe::system(backend, std::make_shared<FixedGrabber>(true))->screenCaptureAvailable());
    EXPECT_EQ(grabber->grabs, 0); // the check never takes a picture
}

} // namespace
