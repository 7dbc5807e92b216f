#include "OnboardingModel.h"

#include "HotkeyReach.h"
#include "HotkeyTable.h"
#include "KeyboardLayout.h"
#include "PermissionProbe.h"
#include "ViewClock.h"

#include <QPointer>

#include <chrono>

struct OnboardingModel::Poll
{
    std::shared_ptr<ViewClock::Call> call;
};

OnboardingModel::OnboardingModel(PermissionProbe &probe, bool trayAvailable, std::shared_ptr<ViewClock> clock,
                                 QObject *parent)
    : QObject(parent)
    , m_probe(probe)
    , m_trayAvailable(trayAvailable)
    , m_clock(clock ? std::move(clock) : ViewClock::system())
    , m_poll(std::make_unique<Poll>())
{
    m_micGranted = m_probe.microphoneAvailable();
    m_screenGranted = m_probe.screenCaptureAvailable();
    // A check still out when the window opened shows its answer as it comes.
    // The probe may outlive the model, so the handler checks it is still there.
    m_probe.setChangeHandler([model = QPointer<OnboardingModel>(this)] {
        if (model)
            model->refreshStatus();
    });
    if (HotkeyReach *reach = HotkeyReach::shared())
        connect(reach, &HotkeyReach::changed, this, &OnboardingModel::keysChanged);
    else if (KeyboardLayout *layout = KeyboardLayout::current())
        connect(layout, &KeyboardLayout::changed, this, &OnboardingModel::keysChanged);
}

OnboardingModel::~OnboardingModel()
{
    if (m_poll->call)
        m_poll->call->cancel();
}

QString OnboardingModel::title() const
{
    return QStringLiteral("Welcome to Kelvrin");
}

QString OnboardingModel::subtitle() const
{
    return QStringLiteral("Your real-time coach for high-stakes calls.");
}

QString OnboardingModel::trayTitle() const
{
    return m_trayAvailable ? QStringLiteral("Kelvrin lives in your system tray")
                           : QStringLiteral("Your desktop has no system tray");
}

QString OnboardingModel::trayDetail() const
{
    if (m_trayAvailable) {
        return QStringLiteral("Look for the waveform icon in the tray — that's where presets, Settings, Start "
                              "Listening, and Quit live. Kelvrin has no window in the task bar.");
    }
    // The overlay's buttons do not reach Settings, Quit or the presets: its right-click menu does.
    const QString menu = QStringLiteral("Right-click the overlay for the menu with presets, Panic Hide, Settings, "
                                        "Start Listening, and Quit.");
    const HotkeyReach *reach = HotkeyReach::shared();
    const auto everywhere = [reach](HotkeyAction action) { return !reach || reach->worksEverywhere(action); };
    const QString overlayKey = HotkeyReach::keycap(HotkeyAction::ToggleOverlay);
    const QString panicKey = HotkeyReach::keycap(HotkeyAction::Panic);
    if (everywhere(HotkeyAction::ToggleOverlay) && everywhere(HotkeyAction::Panic)) {
        return QStringLiteral("Kelvrin can't show its tray icon here, so use the hot keys: %1 shows or hides the "
                              "overlay, %2 hides everything and stops listening. %3")
            .arg(overlayKey, panicKey, menu);
    }
    // Each key as it stands here: one that works everywhere is offered, one
    // that does not is named with where it falls short.
    const auto sentence = [reach](HotkeyAction action, const QString &keys, const QString &does) {
        switch (reach->way(action)) {
        case HotkeyReach::Way::Grab:
        case HotkeyReach::Way::Portal:
        case HotkeyReach::Way::DesktopShortcut:
            return QStringLiteral("%1 %2 from any window.").arg(keys, does);
        case HotkeyReach::Way::Asking:
            return QStringLiteral("The desktop has not yet said whether %1 works in every window (see below).")
                .arg(keys);
        case HotkeyReach::Way::AppWindows:
            return QStringLiteral("%1 %2 only while one of Kelvrin's windows has the focus.").arg(keys, does);
        case HotkeyReach::Way::Taken:
            return QStringLiteral("%1 does nothing here: %2.").arg(keys, reach->whereNote(action));
        }
        return QString();
    };
    QStringList sentences{QStringLiteral("Kelvrin can't show its tray icon here.")};
    sentences.append(sentence(HotkeyAction::ToggleOverlay, overlayKey, QStringLiteral("shows or hides the overlay")));
    sentences.append(sentence(HotkeyAction::Panic, panicKey, QStringLiteral("hides everything and stops listening")));
    // Keys that work only in Kelvrin's windows cannot bring a hidden overlay back.
    if (!everywhere(HotkeyAction::ToggleOverlay))
        sentences.append(QStringLiteral("Keep the overlay on screen."));
    sentences.append(menu);
    return sentences.join(QLatin1Char(' '));
}

OnboardingModel::PermissionRow OnboardingModel::microphoneRow() const
{
    PermissionRow row;
    row.symbol = QStringLiteral("mic.fill");
    row.title = QStringLiteral("Microphone");
    row.granted = m_micGranted;
    row.detail = m_micGranted
        ? QStringLiteral("Captures your voice so the copilot can follow both sides of the call.")
        : QStringLiteral("No microphone found. Check that one is plugged in and enabled in your sound settings, and "
                         "that the sound server (PulseAudio or PipeWire) is running.");
    return row;
}

OnboardingModel::PermissionRow OnboardingModel::screenRow() const
{
    PermissionRow row;
    row.symbol = QStringLiteral("rectangle.inset.filled.and.person.filled");
    row.title = QStringLiteral("Screen Capture");
    row.granted = m_screenGranted;
    row.detail = m_screenGranted
        ? QStringLiteral("Powers “Ask about screen.” Other participants' audio needs no permission.")
        : QStringLiteral("“Ask about screen” can't read the screen in this session. Check that you are logged in to "
                         "an X11 (Xorg) session: Wayland sessions don't let apps read the screen.");
    return row;
}

QList<OnboardingModel::ShortcutRow> OnboardingModel::shortcuts() const
{
    const HotkeyReach *reach = HotkeyReach::shared();
    const auto row = [reach](HotkeyAction action, const QString &description) {
        return ShortcutRow{HotkeyReach::keycap(action), description, reach ? reach->whereNote(action) : QString()};
    };
    ShortcutRow depth = row(HotkeyAction::DepthEngineer, QStringLiteral("Switch detail level"));
    depth.keys += QStringLiteral(" / %1 / %2")
                      .arg(HotkeyTable::forAction(HotkeyAction::DepthArchitect).keyLabel(),
                           HotkeyTable::forAction(HotkeyAction::DepthExecutive).keyLabel());
    return {
        row(HotkeyAction::WhatToSay, QStringLiteral("Get a suggestion — what should I say?")),
        row(HotkeyAction::Panic, QStringLiteral("Panic — hide everything, stop listening")),
        row(HotkeyAction::ToggleOverlay, QStringLiteral("Show / hide the overlay")),
        row(HotkeyAction::AskScreen, QStringLiteral("Ask about what's on your screen")),
        row(HotkeyAction::Summary, QStringLiteral("Generate meeting minutes")),
        depth,
    };
}

QString OnboardingModel::panicNote() const
{
    return QStringLiteral("Panic hide also throws away the live transcript and the answer on screen, without writing "
                          "minutes (meetings saved before stay in the history). Listening stays off until you choose "
                          "Start Listening in Kelvrin's menu.");
}

QString OnboardingModel::consentHeading() const
{
    return QStringLiteral("Before you start");
}

QString OnboardingModel::consentNotice() const
{
    return QStringLiteral("Kelvrin listens to your microphone and this computer's system audio while a session is "
                          "active, and can save the resulting transcript and generated notes on this device so you "
                          "can review them later. You can turn saved history off, or clear it, any time in Settings. "
                          "Screen sharing shows Kelvrin: whoever sees your whole screen sees its windows.");
}

void OnboardingModel::refreshStatus()
{
    const bool mic = m_probe.microphoneAvailable();
    const bool screen = m_probe.screenCaptureAvailable();
    if (mic == m_micGranted && screen == m_screenGranted)
        return;
    m_micGranted = mic;
    m_screenGranted = screen;
    Q_EMIT statusChanged();
}

void OnboardingModel::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    if (m_poll->call)
        m_poll->call->cancel();
    m_poll->call.reset();
    if (shown)
        schedulePoll();
}

bool OnboardingModel::isPolling() const
{
    return m_poll->call && m_poll->call->isPending();
}

void OnboardingModel::schedulePoll()
{
    m_poll->call = m_clock->callAfter(std::chrono::milliseconds(pollIntervalMs), this, [this] {
        refreshStatus();
        if (m_shown)
            schedulePoll();
    });
}
