#pragma once

#include "ScreenGrabber.h"

#include <QDBusConnection>
#include <QList>
#include <QString>

#include <functional>

#include <chrono>
#include <memory>

class PortalAvailability;
class PortalScreenshot;
class QWindow;

// Screen pictures in a Wayland session, through the desktop's screenshot
// portal. The portal sees the screen as the user does, our windows included,
// and no desktop lets a program leave one window out: the app's windows are
// hidden for the shot and shown again afterwards, except those the app hid
// meanwhile (the panic hide, the overlay's hot key). Main thread only.
class PortalScreenGrabber final : public ScreenGrabber
{
public:
    explicit PortalScreenGrabber(QDBusConnection connection, KeepHiddenCheck keepHidden = {},
                                 const QString &service = QString());
    ~PortalScreenGrabber() override;

    // Not available at once on Wayland: grab() goes through the portal.
    Result grabMainDisplay() override;
    QCoro::Task<Result> grab() override;
    // The bus's last word on whether the portal exists, asked again in the
    // background; the first question goes out when the grabber is made.
    bool canCapture() const override;

    // How long the compositor gets to take our hidden windows off the screen
    // before the picture. XWayland hands the unmapping on to the compositor
    // after the X server has it, so the X server's word is not enough: on an
    // idle headless sway 150 ms still left the windows in the picture, 600 ms
    // did not.
    void setSettleTime(std::chrono::milliseconds settle) { m_settle = settle; }
    // How long the desktop may take, asking the user included.
    void setAnswerTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    // Draws the app's windows as nothing in place, where it can, for the
    // time a picture is taken: `draw` says which windows it drew (the others
    // are taken off the screen and shown again), `lift` ends it. A window
    // that stays on the screen keeps the keyboard where it is: a compositor
    // may give a window mapped anew the focus (sway gives it to every one).
    // Process-wide, as the pictures in flight are.
    struct Curtain
    {
        std::function<QList<QWindow *>()> draw;
        std::function<void()> lift;
    };
    static void setCurtain(Curtain curtain);

    static QString notImmediateText();
    // What Continuous Screen Insights costs on Wayland, for where it is
    // turned on. The figure is the time the windows are off the screen for
    // one picture: the settle time and the portal's own shot, measured on a
    // headless sway (0.9-1.5 s over six pictures on a busy machine).
    static QString continuousInsightsHideText();

private:
    QDBusConnection m_connection;
    QString m_service;
    KeepHiddenCheck m_keepHidden;
    std::chrono::milliseconds m_settle{600};
    std::chrono::milliseconds m_timeout{60000};
    std::shared_ptr<PortalScreenshot> m_shot;
    std::unique_ptr<PortalAvailability> m_availability;
};
