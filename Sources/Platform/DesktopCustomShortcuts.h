#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The desktop's own list of custom keyboard shortcuts, each running a command:
// GNOME's and Cinnamon's in GSettings, MATE's in the dconf folder its settings
// daemon watches. Where the app cannot hear keys itself (a Wayland session
// without a global-shortcuts portal), the desktop can run a command on a key.
//
// Nothing here writes on its own: add() and removeAdded() are called on the
// user's press. An entry of ours is named "kelvrin-<action>" and runs
// "PROGRAM --action <action>" (with the app's data folder after it), so
// removal takes exactly those and nothing the user made, nor an entry of ours
// the user gave a command or a key of their own: that entry is theirs. A key
// that the desktop already uses (its own shortcuts, or another custom one) is
// reported and left alone.
// add() and removeAdded() wait until the desktop's settings service (dconf)
// has written their changes, however long it takes: call them off the main
// thread. The reads ask no other process and may run on any thread.
class DesktopCustomShortcuts
{
public:
    enum class Desktop { Gnome, Mate, Cinnamon };

    struct Shortcut
    {
        // The action's name ("panic"); the entry is "kelvrin-panic".
        QString id;
        // What the desktop's keyboard settings list it as.
        QString name;
        // The key in GTK notation ("<Control><Alt>e").
        QString accelerator;
        // The command line the desktop runs.
        QString command;
    };

    struct Taken
    {
        QString id;
        // What holds the key: the other shortcut's name or description.
        QString usedBy;
    };

    struct AddResult
    {
        QStringList added;
        // Ours from an earlier press, left as they are.
        QStringList alreadyPresent;
        // Ours from an earlier press whose command was another: it now runs
        // the one asked for; the key and name stay as the user may have set them.
        QStringList repaired;
        QList<Taken> taken;
        // Entries of ours that the user gave a command of their own, left as
        // they are; `usedBy` is the entry's name (empty when it has none).
        QList<Taken> changedByUser;
        // Why nothing, or not everything, was written.
        std::optional<QString> error;
    };

    // The desktop the session names in XDG_CURRENT_DESKTOP ("ubuntu:GNOME",
    // "X-Cinnamon", "MATE"), or none for another desktop.
    static std::optional<Desktop> desktopFromSessionName(const QByteArray &currentDesktop);
    static std::optional<Desktop> currentDesktop();
    // None when the desktop's settings schemas are not installed.
    static std::unique_ptr<DesktopCustomShortcuts> forDesktop(Desktop desktop);

    ~DesktopCustomShortcuts();
    DesktopCustomShortcuts(const DesktopCustomShortcuts &) = delete;
    DesktopCustomShortcuts &operator=(const DesktopCustomShortcuts &) = delete;

    Desktop desktop() const;
    // "GNOME", "MATE", "Cinnamon".
    QString desktopName() const;

    // Adds each shortcut whose key is free; waits until the settings store has
    // written them.
    AddResult add(const QList<Shortcut> &shortcuts);
    struct RemoveResult
    {
        QStringList removed;
        // Entries of ours that the user bound to a key of their own, left.
        QStringList usersOwn;
        std::optional<QString> error;
    };
    // Removes every entry of ours whose key is still the one `shortcuts`
    // gives its action, and nothing else. An error leaves the entries that
    // could not be removed in place.
    RemoveResult removeAdded(const QList<Shortcut> &shortcuts);
    // The ids of our entries present now.
    QStringList addedIds() const;
    // Those of these shortcuts whose key the desktop uses for something
    // else (its own shortcuts, or a custom one that is not ours). Reads only.
    QList<Taken> heldElsewhere(const QList<Shortcut> &shortcuts) const;

    // One entry of ours as the desktop holds it.
    struct AddedEntry
    {
        QString id;
        QString command;
        // The command split into its words as the desktop splits it to run it.
        QStringList arguments;
        QStringList bindings;
    };
    QList<AddedEntry> addedEntries() const;

    // Two accelerators name the same key ("<Primary><Alt>E" and "<Control><Alt>e").
    static bool sameAccelerator(const QString &a, const QString &b);
    // Whether an entry's keys are just the one accelerator: the key the app
    // gave it, unless the user has bound it otherwise since.
    static bool bindsOnly(const QStringList &bindings, const QString &accelerator);
    // The key as the app's key caps name keys ("<Primary><Alt>a" is
    // "Ctrl+Alt+A", "<Super>Escape" is "Super+Escape"); empty when it names
    // no key.
    static QString keycapOf(const QString &accelerator);
    // The accelerator in one spelling, or empty when it names no key.
    static QString normalizedAccelerator(const QString &accelerator);
    // The entry name prefix of ours.
    static QString entryPrefix(); // "kelvrin-"

private:
    struct Private;
    explicit DesktopCustomShortcuts(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};
