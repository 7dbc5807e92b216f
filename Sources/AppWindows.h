#pragma once

class QWidget;

// The app's own top-level windows, as the panic hide sees them. No desktop on
// Linux can keep a window out of screen sharing, so hiding is the only
// protection: every window goes, dialogs, message boxes and open menus
// included, whichever component opened it.
class AppWindows
{
public:
    AppWindows() = delete;

    // Hides every visible top-level window but `keep` (the overlay, which
    // hides through its own visibility loop) and the tray icon, which is not
    // a window of its own but sits inside the desktop's tray. Hidden windows
    // are kept, not closed: a dialog comes back as it was when its command is
    // chosen again. Open pop-ups (menus, drop-down lists) are closed.
    static void hideAll(const QWidget *keep);

    // The tray's icon: Qt's X11 tray icon is a small top-level widget that the tray embeds.
    static bool isTrayIcon(const QWidget *widget);
};
