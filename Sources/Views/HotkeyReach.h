#pragma once

#include "HotkeyNames.h"

#include <QHash>
#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class KeyboardLayout;

// Where each global hot key works on this desktop, decided in one place: every
// text that names a key (menus, the welcome window, Settings, the overlay's
// key caps and notices) asks here, so no two of them can disagree. A key
// works everywhere through the app's own grab, the desktop's shortcut portal
// or a shortcut of the desktop's own that runs `kelvrin --action`; else only
// while one of the app's windows has the focus, or nowhere when something
// else holds it. Keys are named as the current keyboard layout types them,
// and the reach changes with the layout. Free of widgets; main thread only.
class HotkeyReach : public QObject
{
    Q_OBJECT

public:
    enum class Way {
        // The desktop has not answered the app's request yet.
        Asking,
        // The app's own key grab on the X server: every window.
        Grab,
        // The desktop's global-shortcuts portal: every window.
        Portal,
        // A shortcut of the desktop's own runs the action command: every window.
        DesktopShortcut,
        // Only while one of the app's windows has the focus.
        AppWindows,
        // Another program, or one of the desktop's own shortcuts, holds the key.
        Taken,
    };

    // How the app's own binding of the keys fared, by hot-key id.
    struct GlobalKeys
    {
        // Not known yet (before registration, or the desktop has not answered).
        bool pending = true;
        // Keys another program holds.
        QSet<quint32> taken;
        // Keys the desktop binds for no app.
        QSet<quint32> unsupported;
    };

    // `wayland`: the session's keys go through the desktop's portal rather
    // than a grab of the app's own.
    explicit HotkeyReach(bool wayland, QObject *parent = nullptr);
    ~HotkeyReach() override;

    void setGlobalKeys(const GlobalKeys &keys);
    // The desktop's own custom shortcuts where the app can add to them:
    // `ours` are the hot keys whose entries of ours are there and run this
    // program; `heldBy` names what holds each key that the desktop uses for
    // something else; `userKeys` the key (as a key cap, "Ctrl+Alt+A") of each
    // of those entries that the user bound to a key of their own: the key
    // named for that hot key from then on.
    void setDesktopShortcuts(const QString &desktopName, const QSet<quint32> &ours,
                             const QHash<quint32, QString> &heldBy, const QHash<quint32, QString> &userKeys = {});
    // Follows this layout's changes (the keys' names change with it).
    void setLayout(KeyboardLayout *layout);

    Way way(HotkeyAction action) const;
    bool worksEverywhere(HotkeyAction action) const;
    // True where a press in one of the app's windows runs the action.
    bool worksInApp(HotkeyAction action) const;
    // What holds a key that is taken, when the desktop says; else empty.
    QString holder(HotkeyAction action) const;
    bool isAsking() const;

    // "Ctrl+Alt+E", as the current layout types the key; the user's own key
    // where they bound the desktop's shortcut for it to another one.
    QString keycapOf(HotkeyAction action) const;
    // keycapOf() of the app's reach (shared()); the table's key without one.
    static QString keycap(HotkeyAction action);
    // The key for a menu's shortcut column: none where a press in the app
    // would not run the action, so a menu never shows a key that does nothing.
    QKeySequence menuShortcut(HotkeyAction action) const;
    // A short note of where the key works, for lists of keys: empty when it
    // works in every window.
    QString whereNote(HotkeyAction action) const;
    // The overlay's warning when the panic key does not work in every window.
    std::optional<QString> panicWarning() const;
    // Which keys work where, in a sentence or a few.
    QString summary() const;
    // True when some keys work nowhere or only in the app's windows.
    bool keysMissing() const;
    // True when no key is global and every key works in the app's windows.
    bool onlyInAppWindows() const;
    QString desktopName() const { return m_desktopName; }

    // The reach the app's views read; none outside the running app.
    static HotkeyReach *shared();
    static void setShared(HotkeyReach *reach);

Q_SIGNALS:
    void changed();

private:
    QList<HotkeyAction> actionsWith(Way way) const;
    QString keyList(const QList<HotkeyAction> &actions) const;

    bool m_wayland;
    GlobalKeys m_global;
    QString m_desktopName;
    QSet<quint32> m_desktopOurs;
    QHash<quint32, QString> m_desktopHeldBy;
    QHash<quint32, QString> m_userKeys;
    QPointer<KeyboardLayout> m_layout;
};
