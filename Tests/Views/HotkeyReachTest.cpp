// Where each key works, as the one place every text asks: the app's own
// binding, the desktop's shortcuts and what holds the keys, combined.
#include "HotkeyReach.h"
#include "HotkeyTable.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

using Way = HotkeyReach::Way;

quint32 idOf(HotkeyAction action)
{
    return static_cast<quint32>(action);
}

QSet<quint32> allIds()
{
    QSet<quint32> ids;
    for (const HotkeyBinding &binding : HotkeyTable::bindings())
        ids.insert(binding.id);
    return ids;
}

HotkeyReach::GlobalKeys bound(QSet<quint32> taken = {}, QSet<quint32> unsupported = {})
{
    HotkeyReach::GlobalKeys keys;
    keys.pending = false;
    keys.taken = std::move(taken);
    keys.unsupported = std::move(unsupported);
    return keys;
}

TEST(HotkeyReachTest, EachWayInDecidesTheTextsThatNameThePanicKey)
{
    const quint32 panic = idOf(HotkeyAction::Panic);
    const QSet<quint32> allButPanic = allIds() - QSet<quint32>{panic};
    struct Row
    {
        const char *name;
        bool wayland;
        HotkeyReach::GlobalKeys global;
        QSet<quint32> desktopOurs;
        QHash<quint32, QString> heldBy;
        Way way;
        // The start of the overlay's warning, or empty for none.
        QString warning;
        bool menuShowsKey;
        QString note;
    };
    const Row rows[] = {
        {"X11, bound", false, bound(), {}, {}, Way::Grab, QString(), true, QString()},
        {"X11, another program grabbed it", false, bound({panic}), {}, {}, Way::Taken,
         QStringLiteral("Panic hide (Ctrl+Alt+E) could not be registered — another app is using that shortcut."),
         false, QStringLiteral("another program holds it")},
        {"portal bound it", true, bound(), {}, {}, Way::Portal, QString(), true, QString()},
        {"portal still asked", true, HotkeyReach::GlobalKeys{}, {}, {}, Way::Asking, QString(), true, QString()},
        {"no global keys", true, bound({}, allIds()), {}, {}, Way::AppWindows,
         QStringLiteral("Panic hide (Ctrl+Alt+E) works only while one of Kelvrin's windows has the focus"), true,
         QStringLiteral("only in Kelvrin's windows")},
        // The desktop's own shortcut runs the command, also while the portal is asked.
        {"desktop shortcut of ours", true, bound({}, allIds()), allIds(), {}, Way::DesktopShortcut, QString(), true,
         QString()},
        {"desktop shortcut, portal asked", true, HotkeyReach::GlobalKeys{}, allIds(), {}, Way::DesktopShortcut,
         QString(), true, QString()},
        // On X11 the desktop's own grab of our shortcut is why ours fails.
        {"desktop shortcut of ours on X11", false, bound(allIds()), allIds(), {}, Way::DesktopShortcut, QString(),
         true, QString()},
        {"the user's own shortcut holds it", true, bound({}, allIds()), allButPanic,
         {{panic, QStringLiteral("Screenshot to clipboard")}}, Way::Taken,
         QStringLiteral("Panic hide (Ctrl+Alt+E) does not reach Kelvrin — GNOME's keyboard shortcut “Screenshot to "
                        "clipboard” uses that key."),
         false, QStringLiteral("GNOME uses it for “Screenshot to clipboard”")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        HotkeyReach reach(row.wayland);
        reach.setGlobalKeys(row.global);
        if (!row.desktopOurs.isEmpty() || !row.heldBy.isEmpty())
            reach.setDesktopShortcuts(QStringLiteral("GNOME"), row.desktopOurs, row.heldBy);
        EXPECT_EQ(reach.way(HotkeyAction::Panic), row.way);
        const std::optional<QString> warning = reach.panicWarning();
        if (row.warning.isEmpty())
            EXPECT_FALSE(warning.has_value()) << warning->toStdString();
        else
            EXPECT_TRUE(warning && warning->startsWith(row.warning)) << warning.value_or(QString()).toStdString();
        EXPECT_EQ(reach.menuShortcut(HotkeyAction::Panic).isEmpty(), !row.menuShowsKey);
        EXPECT_EQ(reach.whereNote(HotkeyAction::Panic), row.note);
    }
}

TEST(HotkeyReachTest, TheSummaryNamesEveryKeyThatDoesNotWorkEverywhere)
{
    const quint32 panic = idOf(HotkeyAction::Panic);
    const quint32 minutes = idOf(HotkeyAction::Summary);
    struct Row
    {
        const char *name;
        bool wayland;
        HotkeyReach::GlobalKeys global;
        QSet<quint32> desktopOurs;
        QHash<quint32, QString> heldBy;
        QString summary;
    };
    const Row rows[] = {
        {"all grabbed", false, bound(), {}, {}, QStringLiteral("All 11 hot keys work in every window.")},
        {"two held by other programs", false, bound({panic, minutes}), {}, {},
         QStringLiteral("9 of 11 hot keys work in every window. Another program holds Ctrl+Alt+S and Ctrl+Alt+E.")},
        {"all through the desktop's shortcuts", true, bound({}, allIds()), allIds(), {},
         QStringLiteral("11 of Kelvrin's 11 keys are in GNOME's keyboard shortcuts and work in every window.")},
        {"the user's shortcuts hold two", true, bound({}, allIds()), allIds() - QSet<quint32>{panic, minutes},
         {{panic, QStringLiteral("Screenshot")}, {minutes, QStringLiteral("Save all")}},
         QStringLiteral("9 of Kelvrin's 11 keys are in GNOME's keyboard shortcuts and work in every window. GNOME's "
                        "keyboard shortcut “Save all” uses Ctrl+Alt+S, so that key does nothing in Kelvrin. GNOME's "
                        "keyboard shortcut “Screenshot” uses Ctrl+Alt+E, so that key does nothing in Kelvrin.")},
        {"one entry removed by the user", true, bound({}, allIds()), allIds() - QSet<quint32>{panic}, {},
         QStringLiteral("10 of Kelvrin's 11 keys are in GNOME's keyboard shortcuts and work in every window. "
                        "Ctrl+Alt+E works only while one of Kelvrin's windows has the focus.")},
        {"no global keys on Wayland", true, bound({}, allIds()), {}, {},
         QStringLiteral("This Wayland desktop gives apps no global hot keys, so Kelvrin's keys work only while one of "
                        "its windows has the focus.")},
        {"asked", true, HotkeyReach::GlobalKeys{}, {}, {}, QStringLiteral("Kelvrin is asking the desktop for its hot keys…")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        HotkeyReach reach(row.wayland);
        reach.setGlobalKeys(row.global);
        if (!row.desktopOurs.isEmpty() || !row.heldBy.isEmpty())
            reach.setDesktopShortcuts(QStringLiteral("GNOME"), row.desktopOurs, row.heldBy);
        EXPECT_EQ(reach.summary(), row.summary);
    }
}

TEST(HotkeyReachTest, ChangesAreAnnouncedOnce)
{
    HotkeyReach reach(true);
    QSignalSpy changed(&reach, &HotkeyReach::changed);
    reach.setGlobalKeys(bound({}, allIds()));
    reach.setGlobalKeys(bound({}, allIds()));
    reach.setDesktopShortcuts(QStringLiteral("GNOME"), allIds(), {});
    reach.setDesktopShortcuts(QStringLiteral("GNOME"), allIds(), {});
    EXPECT_EQ(changed.count(), 2);
}

} // namespace
