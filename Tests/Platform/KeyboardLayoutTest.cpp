// The keyboard layout as the app names keys: the X server's keymap and group
// on a display of the test's own, switched as users switch them (setxkbmap, a
// group lock), and the hot-key table's texts taken from it.
#include "HotkeyTable.h"
#include "PrivateXDisplay.h"
#include "TestEnvironment.h"
#include "XkbKeyboardLayout.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <xcb/xcb.h>
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>
#include <memory>

using TestEnvironment::waitUntil;

namespace {

// Linux input-event codes of some of the hot keys' positions.
constexpr quint32 kKeyE = 18;
constexpr quint32 kKeyF = 33;
constexpr quint32 kKey7 = 8;
constexpr quint32 kKeyC = 46;
constexpr quint32 kKeyEnter = 28;

class KeyboardLayoutTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_display = new PrivateXDisplay; }
    static void TearDownTestSuite()
    {
        delete s_display;
        s_display = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_display->isRunning());
        ASSERT_TRUE(setLayout({QStringLiteral("us")}));
    }

    void TearDown() override { KeyboardLayout::setCurrent(nullptr); }

    static bool setLayout(const QStringList &arguments)
    {
        // A layout and its variant replace the whole keymap, options included.
        return s_display->run(QStringLiteral("setxkbmap"), QStringList{QStringLiteral("-option"), QString()} + arguments);
    }

    // Locks the keyboard's group, as a layout switch on the panel does.
    static void lockGroup(int group)
    {
        xcb_connection_t *connection = xcb_connect(s_display->name().constData(), nullptr);
        std::free(xcb_xkb_use_extension_reply(connection, xcb_xkb_use_extension(connection, 1, 0), nullptr));
        std::free(xcb_request_check(connection,
                                    xcb_xkb_latch_lock_state_checked(connection, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1,
                                                                     uint8_t(group), 0, 0, 0)));
        xcb_disconnect(connection);
    }

    static PrivateXDisplay *s_display;
};

PrivateXDisplay *KeyboardLayoutTest::s_display = nullptr;

TEST_F(KeyboardLayoutTest, EachLayoutNamesTheKeyAtThePosition)
{
    struct Row
    {
        QStringList layout;
        quint32 position;
        QString label;
        QString keysym;
    };
    const Row rows[] = {
        {{QStringLiteral("us")}, kKeyE, QStringLiteral("E"), QStringLiteral("e")},
        {{QStringLiteral("us")}, kKeyEnter, QStringLiteral("Return"), QStringLiteral("Return")},
        {{QStringLiteral("us"), QStringLiteral("-variant"), QStringLiteral("dvorak")}, kKeyE, QStringLiteral("."),
         QStringLiteral("period")},
        {{QStringLiteral("us"), QStringLiteral("-variant"), QStringLiteral("dvorak")}, kKeyC, QStringLiteral("J"),
         QStringLiteral("j")},
        // Colemak puts F where the panic key is, and T where follow-up questions are.
        {{QStringLiteral("us"), QStringLiteral("-variant"), QStringLiteral("colemak")}, kKeyE, QStringLiteral("F"),
         QStringLiteral("f")},
        {{QStringLiteral("us"), QStringLiteral("-variant"), QStringLiteral("colemak")}, kKeyF, QStringLiteral("T"),
         QStringLiteral("t")},
        // A French keyboard types è on the 7 key without Shift; its cap prints both.
        {{QStringLiteral("fr")}, kKey7, QStringLiteral("è"), QStringLiteral("egrave")},
        {{QStringLiteral("de")}, kKey7, QStringLiteral("7"), QStringLiteral("7")},
        {{QStringLiteral("ru")}, kKeyE, QStringLiteral("У"), QStringLiteral("Cyrillic_u")},
        {{QStringLiteral("ru")}, kKeyEnter, QStringLiteral("Return"), QStringLiteral("Return")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.layout.join(QLatin1Char(' ')).toStdString());
        ASSERT_TRUE(setLayout(row.layout));
        XkbKeyboardLayout layout(s_display->name());
        ASSERT_TRUE(layout.isConnected());
        EXPECT_EQ(layout.keyLabel(row.position), row.label);
        EXPECT_EQ(layout.keysymName(row.position), row.keysym);
    }
}

TEST_F(KeyboardLayoutTest, TheTableFollowsALayoutSwitchAndAGroupChange)
{
    XkbKeyboardLayout layout(s_display->name());
    ASSERT_TRUE(layout.isConnected());
    KeyboardLayout::setCurrent(&layout);
    const HotkeyBinding panic = HotkeyTable::forAction(HotkeyAction::Panic);
    EXPECT_EQ(panic.keycap(), QStringLiteral("Ctrl+Alt+E"));
    QSignalSpy changed(&layout, &KeyboardLayout::changed);

    ASSERT_TRUE(setLayout({QStringLiteral("us"), QStringLiteral("-variant"), QStringLiteral("dvorak")}));
    ASSERT_TRUE(waitUntil([&] { return panic.keycap() == QStringLiteral("Ctrl+Alt+."); })) << panic.keycap().toStdString();
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(panic.shortcut().toString(QKeySequence::PortableText), QStringLiteral("Ctrl+Alt+."));
    // A desktop that binds by symbol gets the symbol at the same position.
    EXPECT_EQ(panic.desktopAccelerator(), QStringLiteral("<Control><Alt>period"));
    EXPECT_EQ(panic.portalTrigger(), QStringLiteral("CTRL+ALT+period"));
    EXPECT_EQ(HotkeyTable::keycap(HotkeyAction::WhatToSay), QStringLiteral("Ctrl+Alt+Return"));

    // Two layouts in one keymap: the second group, once locked, is the one typed.
    ASSERT_TRUE(setLayout({QStringLiteral("-layout"), QStringLiteral("us,ru")}));
    ASSERT_TRUE(waitUntil([&] { return panic.keycap() == QStringLiteral("Ctrl+Alt+E"); }));
    changed.clear();
    lockGroup(1);
    ASSERT_TRUE(waitUntil([&] { return panic.keycap() == QStringLiteral("Ctrl+Alt+У"); })) << panic.keycap().toStdString();
    EXPECT_EQ(changed.count(), 1);
    lockGroup(0);
    ASSERT_TRUE(waitUntil([&] { return panic.keycap() == QStringLiteral("Ctrl+Alt+E"); }));

    // Without a layout the keys are named as on a US keyboard.
    KeyboardLayout::setCurrent(nullptr);
    ASSERT_TRUE(setLayout({QStringLiteral("us"), QStringLiteral("-variant"), QStringLiteral("dvorak")}));
    EXPECT_EQ(panic.keycap(), QStringLiteral("Ctrl+Alt+E"));
    EXPECT_EQ(panic.desktopAccelerator(), QStringLiteral("<Control><Alt>e"));
}

TEST(KeyboardLayoutWithoutServer, NamesNothing)
{
    XkbKeyboardLayout layout(QByteArrayLiteral(":9999"));
    EXPECT_FALSE(layout.isConnected());
    EXPECT_EQ(layout.keyLabel(kKeyE), QString());
    EXPECT_EQ(layout.keysymName(kKeyE), QString());
}

} // namespace
