#include "DesktopCustomShortcuts.h"
#include "HotkeySetupModel.h"
#include "HotkeyReach.h"
#include "HotkeySetupSection.h"
#include "HotkeyTable.h"
#include "PrivateSettingsStore.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <functional>

using namespace std::chrono_literals;

namespace {

// A press's changes reach the desktop's settings on a thread of their own.
bool settled(const HotkeySetupModel &model)
{
    return TestEnvironment::waitUntil([&] { return !model.isBusy(); }, 30s);
}

HotkeySetupModel::KeyStatus noGlobalKeys()
{
    HotkeySetupModel::KeyStatus status;
    status.pending = false;
    for (const HotkeyBinding &binding : HotkeyTable::bindings())
        status.unsupported.insert(binding.id);
    return status;
}

HotkeySetupModel::Session gnomeOnWayland()
{
    return {true, QStringLiteral("GNOME"), false};
}

class HotkeySetupModelTest : public ::testing::Test
{
protected:
    void SetUp() override { PrivateSettingsStore::useAndClear(); }
};

TEST_F(HotkeySetupModelTest, NothingIsWrittenUntilThePressAndASecondPressTakesItAllBack)
{
    // A program that is there, as the app's own always is.
    const QString program = QCoreApplication::applicationFilePath();
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    HotkeySetupModel model(gnomeOnWayland(), DesktopCustomShortcuts::forDesktop(DesktopCustomShortcuts::Desktop::Gnome),
                           program, data.path());
    model.setKeyStatus(noGlobalKeys());
    HotkeySetupSection section(model);
    section.show();
    // Showing the offer reads the desktop's settings and writes nothing.
    EXPECT_EQ(PrivateSettingsStore::dump(), QString());
    ASSERT_TRUE(model.offersDesktopShortcuts());
    auto *button = section.findChild<QPushButton *>(QStringLiteral("desktopShortcutsButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), QStringLiteral("Add Keys to GNOME Shortcuts"));
    EXPECT_FALSE(section.findChild<QPushButton *>(QStringLiteral("desktopShortcutsRemoveButton"))->isVisible());

    button->click();
    ASSERT_TRUE(settled(model));
    EXPECT_EQ(model.addedCount(), 11);
    // The command names the app's data folder: the desktop runs it in a session of its own.
    const QString dump = PrivateSettingsStore::dump();
    EXPECT_TRUE(dump.contains(QStringLiteral("command='%1 --action panic --data-folder %2'").arg(program, data.path())))
        << dump.toStdString();
    EXPECT_EQ(button->text(), QStringLiteral("Remove Kelvrin's Keys from GNOME Shortcuts"));
    EXPECT_EQ(section.findChild<QLabel *>(QStringLiteral("desktopShortcutsResult"))->text(),
              QStringLiteral("Added 11 keys to GNOME's keyboard shortcuts."));
    EXPECT_TRUE(model.summary().startsWith(QStringLiteral("11 of Kelvrin's 11 keys are in GNOME's keyboard shortcuts")));

    // A new start of the app finds them and offers to take them away.
    HotkeySetupModel later(gnomeOnWayland(), DesktopCustomShortcuts::forDesktop(DesktopCustomShortcuts::Desktop::Gnome),
                           program, data.path());
    EXPECT_EQ(later.addedCount(), 11);
    EXPECT_TRUE(later.offersDesktopShortcuts());

    button->click();
    ASSERT_TRUE(settled(model));
    EXPECT_EQ(model.addedCount(), 0);
    EXPECT_EQ(PrivateSettingsStore::dump(), QString());
    EXPECT_EQ(button->text(), QStringLiteral("Add Keys to GNOME Shortcuts"));
}

// The keys were added by a copy of the program that has since moved (a build
// folder, an old install): their commands no longer run anything. The app
// counts none of them as working, says why, and Add points them at itself,
// keeping the key the user gave one of them.
TEST_F(HotkeySetupModelTest, KeysWhoseCommandNoLongerRunsThisProgramAreNotCountedAndAddRepairsThem)
{
    QTemporaryDir programs;
    ASSERT_TRUE(programs.isValid());
    const auto makeProgram = [&](const QString &name) {
        const QString path = programs.filePath(name + QStringLiteral("/kelvrin"));
        QDir().mkpath(QFileInfo(path).path());
        QFile program(path);
        EXPECT_TRUE(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\n");
        program.close();
        EXPECT_TRUE(program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        return path;
    };
    const QString moved = makeProgram(QStringLiteral("old-build"));
    const QString other = makeProgram(QStringLiteral("other-copy"));
    const QString current = makeProgram(QStringLiteral("install"));
    const QString dataFolder = programs.filePath(QStringLiteral("data/Kelvrin"));
    const QString otherFolder = programs.filePath(QStringLiteral("stand-in/Kelvrin"));
    const QString total = QString::number(HotkeyTable::bindings().size());

    struct Case
    {
        const char *name;
        QString addedBy;
        QString addedFor;
        std::function<void()> after;
        QString reason;
        // Remove them with the second button rather than repair them.
        bool remove;
    };
    const QList<Case> cases = {
        {"program gone", moved, dataFolder, [&] { QFile::remove(moved); }, moved + QStringLiteral(" is gone"), false},
        {"another copy of the program", other, dataFolder, [] {}, other, false},
        {"another data folder", current, otherFolder, [] {}, otherFolder, false},
        {"no data folder named (an earlier version)", current, QString(), [] {}, QStringLiteral("an earlier version"), false},
        {"program gone, removed", moved, dataFolder, [&] { QFile::remove(moved); }, moved + QStringLiteral(" is gone"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PrivateSettingsStore::useAndClear();
        makeProgram(QStringLiteral("old-build"));
        {
            HotkeySetupModel earlier(gnomeOnWayland(),
                                     DesktopCustomShortcuts::forDesktop(DesktopCustomShortcuts::Desktop::Gnome), c.addedBy,
                                     c.addedFor);
            earlier.setKeyStatus(noGlobalKeys());
            earlier.press();
            ASSERT_TRUE(settled(earlier));
            ASSERT_EQ(earlier.addedCount(), 11) << earlier.resultText().toStdString();
        }
        c.after();
        // The user moved the panic key to a key of their own meanwhile.
        PrivateSettingsStore::run(QStringLiteral("gsettings"),
                                  {QStringLiteral("set"),
                                   QStringLiteral("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:"
                                                  "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/"
                                                  "kelvrin-panic/"),
                                   QStringLiteral("binding"), QStringLiteral("<Super>Escape")});

        HotkeySetupModel model(gnomeOnWayland(), DesktopCustomShortcuts::forDesktop(DesktopCustomShortcuts::Desktop::Gnome),
                               current, dataFolder);
        model.setKeyStatus(noGlobalKeys());
        EXPECT_EQ(model.addedCount(), 0);
        EXPECT_EQ(model.staleActions().size(), 11);
        EXPECT_FALSE(model.summary().contains(QStringLiteral("work in every window"))) << model.summary().toStdString();
        EXPECT_TRUE(model.summary().contains(c.reason)) << model.summary().toStdString();
        ASSERT_TRUE(model.offersDesktopShortcuts());
        EXPECT_EQ(model.actionTitle(), QStringLiteral("Add Keys to GNOME Shortcuts"));
        EXPECT_TRUE(model.offersRemoval());

        if (c.remove) {
            model.remove();
            ASSERT_TRUE(settled(model));
            EXPECT_EQ(model.addedCount(), 0);
            EXPECT_FALSE(model.offersRemoval());
            // The entry the user moved to a key of their own is theirs: it stays.
            const QString dump = PrivateSettingsStore::dump();
            EXPECT_EQ(dump.count(QStringLiteral("[org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/kelvrin-")), 1)
                << dump.toStdString();
            EXPECT_TRUE(dump.contains(QStringLiteral("binding='<Super>Escape'"))) << dump.toStdString();
            EXPECT_TRUE(model.resultText().contains(QStringLiteral("Super+Escape"))) << model.resultText().toStdString();
            continue;
        }
        model.press();
        ASSERT_TRUE(settled(model));
        EXPECT_EQ(model.addedCount(), 11) << model.resultText().toStdString();
        EXPECT_FALSE(model.offersRemoval());
        EXPECT_TRUE(model.summary().startsWith(QStringLiteral("11 of Kelvrin's %1 keys are in GNOME's keyboard shortcuts").arg(total)))
            << model.summary().toStdString();
        const QString dump = PrivateSettingsStore::dump();
        EXPECT_TRUE(dump.contains(QStringLiteral("command='%1 --action panic --data-folder %2'").arg(current, dataFolder)))
            << dump.toStdString();
        EXPECT_TRUE(dump.contains(QStringLiteral("binding='<Super>Escape'"))) << dump.toStdString();
        EXPECT_EQ(dump.count(QStringLiteral("[org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/kelvrin-")), 11);
    }
}

// The user moved Kelvrin's "What should I say?" entry to a key of their own in
// GNOME's keyboard settings. That key is the one named for the action, the
// entry counts as working, and the removal leaves it to them.
TEST_F(HotkeySetupModelTest, AnEntryTheUserMovedToAKeyOfTheirOwnIsNamedWithItCountedAndKept)
{
    const QString program = QCoreApplication::applicationFilePath();
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    {
        HotkeySetupModel earlier(gnomeOnWayland(), DesktopCustomShortcuts::forDesktop(DesktopCustomShortcuts::Desktop::Gnome),
                                 program, data.path());
        earlier.setKeyStatus(noGlobalKeys());
        earlier.press();
        ASSERT_TRUE(settled(earlier));
        ASSERT_EQ(earlier.addedCount(), 11);
    }
    PrivateSettingsStore::run(QStringLiteral("gsettings"),
                              {QStringLiteral("set"),
                               QStringLiteral("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:"
                                              "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/kelvrin-ask/"),
                               QStringLiteral("binding"), QStringLiteral("<Primary><Alt>a")});

    HotkeyReach reach(true);
    HotkeySetupModel model(gnomeOnWayland(), DesktopCustomShortcuts::forDesktop(DesktopCustomShortcuts::Desktop::Gnome),
                           program, data.path(), reach);
    model.setKeyStatus(noGlobalKeys());
    EXPECT_EQ(model.addedCount(), 11);
    EXPECT_EQ(reach.way(HotkeyAction::WhatToSay), HotkeyReach::Way::DesktopShortcut);
    EXPECT_EQ(reach.keycapOf(HotkeyAction::WhatToSay), QStringLiteral("Ctrl+Alt+A"));
    EXPECT_EQ(reach.keycapOf(HotkeyAction::Panic), QStringLiteral("Ctrl+Alt+E"));
    EXPECT_TRUE(model.summary().startsWith(QStringLiteral("11 of Kelvrin's 11 keys are in GNOME's keyboard shortcuts")))
        << model.summary().toStdString();

    ASSERT_EQ(model.actionTitle(), QStringLiteral("Remove Kelvrin's Keys from GNOME Shortcuts"));
    model.press();
    ASSERT_TRUE(settled(model));
    EXPECT_TRUE(model.resultText().contains(QStringLiteral("Removed 10 of Kelvrin's keys")))
        << model.resultText().toStdString();
    EXPECT_TRUE(model.resultText().contains(QStringLiteral("Ctrl+Alt+A"))) << model.resultText().toStdString();
    const QString dump = PrivateSettingsStore::dump();
    EXPECT_EQ(dump.count(QStringLiteral("[org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/kelvrin-")), 1)
        << dump.toStdString();
    EXPECT_TRUE(dump.contains(QStringLiteral("binding='<Primary><Alt>a'"))) << dump.toStdString();
    EXPECT_EQ(model.addedCount(), 1);
    EXPECT_EQ(reach.keycapOf(HotkeyAction::WhatToSay), QStringLiteral("Ctrl+Alt+A"));
    // Nothing of the app's own is left to take away: the button adds again.
    EXPECT_EQ(model.actionTitle(), QStringLiteral("Add Keys to GNOME Shortcuts"));
}

TEST(HotkeySetupTexts, EachSessionSaysWhichKeysWorkAndHowToGetTheRest)
{
    HotkeySetupModel::KeyStatus allBound;
    allBound.pending = false;
    HotkeySetupModel::KeyStatus panicTaken = allBound;
    panicTaken.taken = {HotkeyTable::forAction(HotkeyAction::Panic).id};

    struct Row
    {
        const char *name;
        HotkeySetupModel::Session session;
        HotkeySetupModel::KeyStatus status;
        QString summary;
        bool commandList;
    };
    const Row rows[] = {
        {"X11, every key bound", {false, QStringLiteral("XFCE"), true}, allBound,
         QStringLiteral("All 11 hot keys work in every window."), false},
        {"X11, panic key held by another program", {false, QStringLiteral("XFCE"), true}, panicTaken,
         QStringLiteral("10 of 11 hot keys work in every window. Another program holds Ctrl+Alt+E."), false},
        {"Wayland with the shortcuts portal", {true, QStringLiteral("KDE"), true}, allBound,
         QStringLiteral("All 11 hot keys work in every window, through the desktop's global shortcuts."), false},
        {"Wayland without it, a desktop without custom shortcuts", {true, QStringLiteral("sway"), false}, noGlobalKeys(),
         QStringLiteral("This Wayland desktop gives apps no global hot keys, so Kelvrin's keys work only while one of "
                        "its windows has the focus. To use them everywhere, bind these commands to the keys in your "
                        "desktop's keyboard settings:"),
         true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        HotkeySetupModel model(row.session, nullptr, QStringLiteral("/opt/My Apps/kelvrin"));
        model.setKeyStatus(row.status);
        EXPECT_EQ(model.summary(), row.summary);
        EXPECT_FALSE(model.offersDesktopShortcuts());
        EXPECT_EQ(model.offersCommandList(), row.commandList);
    }

    HotkeySetupModel elsewhere({true, QStringLiteral("sway"), false}, nullptr, QStringLiteral("/opt/My Apps/kelvrin"));
    EXPECT_TRUE(elsewhere.commandLines().contains(QStringLiteral("Ctrl+Alt+E: '/opt/My Apps/kelvrin' --action panic")));
    EXPECT_EQ(elsewhere.commandLines().size(), 11);
    EXPECT_EQ(elsewhere.trayHint(), QStringLiteral("This desktop shows no tray icons: everything is in the overlay's menu."));
    HotkeySetupModel gnome(gnomeOnWayland(), nullptr, QStringLiteral("/usr/bin/kelvrin"));
    EXPECT_TRUE(gnome.trayHint().contains(QStringLiteral("gnome-shell-extension-appindicator")));
}

} // namespace
