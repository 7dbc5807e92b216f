#pragma once

#include "HotkeyNames.h"

#include <QKeySequence>
#include <QList>
#include <QString>

#include <optional>

// One global hot key. Every key is Ctrl+Alt with one more key, named by its
// physical position on a US keyboard: on another layout the same key position
// is meant, so the hot keys stay under the same fingers. What the app shows
// for the key is what the current keyboard layout types there.
struct HotkeyBinding
{
    quint32 id = 0;
    HotkeyAction action = HotkeyAction::ToggleOverlay;
    // The key cap as a US keyboard labels it ("C", "7", "Return").
    QString keyName;
    // The key position as a Linux input-event code (KEY_C and so on);
    // an X server numbers the same key this plus 8.
    quint32 evdevCode = 0;
    // A short account of what the key does, for desktops that list the
    // shortcuts they bind for an application.
    QString description;
    // The action's name on the command line ("kelvrin --action panic"):
    // a desktop's own shortcut can run it where no key grab works.
    QString commandName;

    quint32 x11Keycode() const { return evdevCode + 8; }
    // The key as the current layout types it ("E" on a US layout, "." on
    // Dvorak); the US key cap where no layout is known.
    QString keyLabel() const;
    // "Ctrl+Alt+E": what every key cap, tooltip and message shows.
    QString keycap() const;
    // The key with Ctrl+Alt as the current layout types it, for menus that
    // show their own shortcut column.
    QKeySequence shortcut() const;
    // The trigger in the notation of the desktop's shortcut service
    // ("CTRL+ALT+c", "CTRL+ALT+Return"), by the symbol the current layout
    // puts on the key, as the desktop binds it.
    QString portalTrigger() const;
    // The key in the notation of GTK desktops' settings ("<Control><Alt>e"),
    // by the symbol the current layout puts on the key.
    QString desktopAccelerator() const;
};

// The one table of the application's key bindings. Every key cap and tooltip
// in the application takes its text from here, as the current keyboard
// layout (KeyboardLayout::current()) prints the bound key.
class HotkeyTable
{
public:
    // The eleven global hot keys in registration order (ids 1 to 11).
    static const QList<HotkeyBinding> &bindings();
    static std::optional<HotkeyBinding> byId(quint32 id);
    static HotkeyBinding forAction(HotkeyAction action);
    // The binding whose command-line name this is ("panic"), if any.
    static std::optional<HotkeyBinding> byCommandName(QStringView name);
    // The key cap of a global hot key: keycap(HotkeyAction::Panic) is
    // "Ctrl+Alt+E" on a US layout, "Ctrl+Alt+." on Dvorak.
    static QString keycap(HotkeyAction action);

    // Menu shortcuts, active only while the menu is open.
    static QKeySequence settingsShortcut(); // Ctrl+,
    static QKeySequence quitShortcut();     // Ctrl+Q
    static QString settingsKeycap();        // "Ctrl+,"
    static QString quitKeycap();            // "Ctrl+Q"
};
