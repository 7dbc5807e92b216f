#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What kind of graphical session the process runs in. On a Wayland desktop
// the app usually runs on the X11 compatibility layer, so Qt's platform name
// alone says "xcb"; the session's own variables tell the truth.
class DisplaySession
{
public:
    DisplaySession() = delete;

    // True when Qt runs on Wayland, or the session is a Wayland one
    // (XDG_SESSION_TYPE is "wayland" or WAYLAND_DISPLAY is set), whatever
    // platform Qt picked. The app then still runs on XWayland.
    static bool isWaylandSession();
    // True when an X server (or XWayland) accepts a connection on $DISPLAY.
    static bool hasX11Display();

    // The overlay places itself and stays above other windows, which only
    // X11 lets a window do; a Wayland desktop offers X11 through XWayland.
    // True when the user chose Qt's platform: a QT_QPA_PLATFORM that is not
    // empty, or -platform on the command line. An empty QT_QPA_PLATFORM
    // chooses nothing: Qt would then pick Wayland in a Wayland session.
    static bool platformChosenByUser(int argc, char **argv);
    // Asks Qt for X11 (xcb), before the application object exists; gives
    // what QT_QPA_PLATFORM held before, to put back once Qt has read it, so
    // that programs the app starts keep the desktop's own choice.
    static std::optional<QByteArray> requestX11Platform();
    static void forgetPlatformRequest(const std::optional<QByteArray> &before);
    // True when Qt runs on Wayland itself (the user chose it).
    static bool runsOnNativeWayland();
    // What does not work then, and how to run on XWayland instead.
    static QString nativeWaylandLimitsText();

    // Has Qt send repainted pixels to the X server over the connection rather
    // than through a shared-memory image, unless the caller already chose.
    // With shared memory Qt waits for the server (a round trip) before it
    // paints again over pixels it sent last, and the panel repaints the same
    // small areas many times a second (the audio level's bars); sending those
    // few pixels costs less than the waits. Called before the application
    // object exists, as Qt reads the choice once when it connects; returns
    // whether the choice was made here.
    static bool preferImagesOverConnection();
    // Takes back a choice made above once Qt has read it, so programs the app
    // starts do not inherit it.
    static void forgetImageTransportChoice(bool madeHere);
};
