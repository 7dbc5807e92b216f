#include "DesktopCustomShortcuts.h"
#include "HotkeySetupModel.h"
#include "HotkeySetupSection.h"
#include "HotkeyTable.h"
#include "PrivateSettingsStore.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

namespace {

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
    HotkeySetupModel model(gnomeOnWayland(), DesktopCustomShortcuts::forDesktop(DesktopCustomShortcuts::Desktop::Gnome),
                           QStringLiteral("/usr/bin/kelvrin"));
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

    button->click();
    EXPECT_EQ(model.addedCount(), 11);
    EXPECT_TRUE(PrivateSettingsStore::dump().contains(QStringLiteral("command='/usr/bin/kelvrin --action panic'")));
    EXPECT_EQ(button->text(), QStringLiteral("Remove Kelvrin's Keys from GNOME Shortcuts"));
    EXPECT_EQ(section.findChild<QLabel *>(QStringLiteral("desktopShortcutsResult"))->text(),
              QStringLiteral("Added 11 keys to GNOME's keyboard shortcuts."));
    EXPECT_TRUE(model.summary().startsWith(QStringLiteral("11 of Kelvrin's 11 keys are in GNOME's keyboard shortcuts")));

    // A new start of the app finds them and offers to take them away.
    HotkeySetupModel later(gnomeOnWayland(), DesktopCustomShortcuts::forDesktop(DesktopCustomShortcuts::Desktop::Gnome),
                           QStringLiteral("/usr/bin/kelvrin"));
    EXPECT_EQ(later.addedCount(), 11);
    EXPECT_TRUE(later.offersDesktopShortcuts());

    button->click();
    EXPECT_EQ(model.addedCount(), 0);
    EXPECT_EQ(PrivateSettingsStore::dump(), QString());
    EXPECT_EQ(button->text(), QStringLiteral("Add Keys to GNOME Shortcuts"));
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
