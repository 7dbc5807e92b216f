#include "HotkeyTable.h"
#include "PrivateXDisplay.h"
#include "TestEnvironment.h"
#include "XcbHotkeyBackend.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QList>
#include <QTemporaryDir>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace {

QString xdotoolKey(const HotkeyBinding &binding)
{
    const QString key = binding.keyName.size() == 1 ? binding.keyName.toLower() : binding.keyName;
    return QStringLiteral("ctrl+alt+") + key;
}

// A second X client on the same display, for grabbing keys before the app does.
class OtherClient
{
public:
    explicit OtherClient(const QByteArray &display)
    {
        int screen = 0;
        m_connection = xcb_connect(display.constData(), &screen);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~OtherClient()
    {
        // Let go and wait until the server has done it: a grab that follows
        // at once must find the key free.
        for (const auto &[keycode, modifiers] : m_grabs)
            xcb_ungrab_key(m_connection, keycode, m_root, modifiers);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        xcb_disconnect(m_connection);
    }

    bool grab(quint8 keycode, quint16 modifiers)
    {
        m_grabs.append({keycode, modifiers});
        xcb_generic_error_t *error = xcb_request_check(
            m_connection, xcb_grab_key_checked(m_connection, 1, m_root, modifiers, keycode, XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return error == nullptr;
    }

    // Holds the whole keyboard, as a window manager does while it moves a
    // window or a toolkit while its drop-down list is open.
    bool grabKeyboard()
    {
        xcb_grab_keyboard_reply_t *reply = xcb_grab_keyboard_reply(
            m_connection,
            xcb_grab_keyboard(m_connection, 0, m_root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
        const bool grabbed = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(reply);
        return grabbed;
    }

    void ungrabKeyboard()
    {
        xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    // Holds the keyboard as a toolkit's pop-up does (GTK's drop-down and
    // completion lists): an XInput 2 grab of the master keyboard, which
    // reports its keys as XInput 2 events.
    bool grabKeyboardAsAToolkitPopup()
    {
        const xcb_query_extension_reply_t *extension = xcb_get_extension_data(m_connection, &xcb_input_id);
        if (!extension || !extension->present)
            return false;
        m_inputOpcode = extension->major_opcode;
        std::free(xcb_input_xi_query_version_reply(m_connection, xcb_input_xi_query_version(m_connection, 2, 2), nullptr));
        xcb_input_xi_query_device_reply_t *devices = xcb_input_xi_query_device_reply(
            m_connection, xcb_input_xi_query_device(m_connection, XCB_INPUT_DEVICE_ALL_MASTER), nullptr);
        if (!devices)
            return false;
        xcb_input_device_id_t keyboard = 0;
        for (xcb_input_xi_device_info_iterator_t it = xcb_input_xi_query_device_infos_iterator(devices); it.rem;
             xcb_input_xi_device_info_next(&it)) {
            if (it.data->type == XCB_INPUT_DEVICE_TYPE_MASTER_KEYBOARD) {
                keyboard = it.data->deviceid;
                break;
            }
        }
        std::free(devices);
        const uint32_t mask = XCB_INPUT_XI_EVENT_MASK_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_KEY_RELEASE
            | XCB_INPUT_XI_EVENT_MASK_FOCUS_IN | XCB_INPUT_XI_EVENT_MASK_FOCUS_OUT;
        xcb_input_xi_grab_device_reply_t *reply = xcb_input_xi_grab_device_reply(
            m_connection,
            xcb_input_xi_grab_device(m_connection, m_root, XCB_CURRENT_TIME, XCB_NONE, keyboard, XCB_INPUT_GRAB_MODE_22_ASYNC,
                                     XCB_INPUT_GRAB_MODE_22_ASYNC, 1, 1, &mask),
            nullptr);
        const bool grabbed = keyboard && reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(reply);
        return grabbed;
    }

    // A window of this client with the keyboard focus, as the window of
    // another program that the user types into.
    xcb_window_t showFocusedWindow()
    {
        const xcb_window_t window = xcb_generate_id(m_connection);
        const uint32_t events = XCB_EVENT_MASK_KEY_PRESS;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        xcb_map_window(m_connection, window);
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        return window;
    }

    // The key presses this client's windows and grabs got so far.
    int keyPresses()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            const auto *generic = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
            if ((event->response_type & 0x7f) == XCB_KEY_PRESS
                || ((event->response_type & 0x7f) == XCB_GE_GENERIC && m_inputOpcode
                    && generic->extension == m_inputOpcode && generic->event_type == XCB_INPUT_KEY_PRESS))
                ++m_keyPresses;
            std::free(event);
        }
        return m_keyPresses;
    }

    quint16 modifierState()
    {
        xcb_query_pointer_reply_t *reply =
            xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr);
        const quint16 mask = reply ? reply->mask : 0;
        std::free(reply);
        return mask;
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    QList<QPair<quint8, quint16>> m_grabs;
    int m_keyPresses = 0;
    quint8 m_inputOpcode = 0;
};

class XcbHotkeyBackendTest : public ::testing::Test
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
        ASSERT_TRUE(s_display->isRunning()) << "Xvfb did not start";
        m_backend = std::make_unique<XcbHotkeyBackend>(s_display->name());
        ASSERT_TRUE(m_backend->isConnected());
        QObject::connect(m_backend.get(), &GlobalHotkeyBackend::activated, [this](quint32 id) { m_pressed.append(id); });
    }

    void TearDown() override
    {
        // Leave the locks off for the next test.
        OtherClient probe(s_display->name());
        const quint16 state = probe.modifierState();
        if (state & XCB_MOD_MASK_2)
            s_display->xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")});
        if (state & XCB_MOD_MASK_LOCK)
            s_display->xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock")});
    }

    bool press(const HotkeyBinding &binding) { return s_display->xdotool({QStringLiteral("key"), xdotoolKey(binding)}); }

    // xdotool's words, given as one line.
    bool xdotool(const QString &line) { return s_display->xdotool(line.split(QLatin1Char(' '), Qt::SkipEmptyParts)); }

    // Types the letters of every hot key, and Return, without Ctrl and Alt
    // into another program (which gets them), then presses Ctrl+Alt+U: the
    // keys that acted on the way, Ctrl+Alt+U's own last.
    QList<quint32> typePlainLettersInto(OtherClient &other)
    {
        const int before = other.keyPresses();
        m_pressed.clear();
        const QStringList letters = {QStringLiteral("e"), QStringLiteral("i"), QStringLiteral("c"), QStringLiteral("s"),
                                     QStringLiteral("v"), QStringLiteral("u"), QStringLiteral("f"), QStringLiteral("7"),
                                     QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("Return")};
        if (!s_display->xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")}
                                + letters))
            return {0};
        // They reached the other program, and whatever the backend made of
        // them comes before the Ctrl+Alt+U that follows.
        if (!TestEnvironment::waitUntil([&] { return other.keyPresses() >= before + letters.size(); },
                                        std::chrono::seconds(5)))
            return {0};
        if (!press(HotkeyTable::forAction(HotkeyAction::ClickThrough))
            || !TestEnvironment::waitUntil([&] { return m_pressed.contains(11); }, std::chrono::seconds(5)))
            return {0};
        return m_pressed;
    }

    bool waitForPresses(int count)
    {
        return TestEnvironment::waitUntil([&] { return m_pressed.size() >= count; }, std::chrono::seconds(5));
    }

    static PrivateXDisplay *s_display;
    std::unique_ptr<XcbHotkeyBackend> m_backend;
    QList<quint32> m_pressed;
};

PrivateXDisplay *XcbHotkeyBackendTest::s_display = nullptr;

TEST_F(XcbHotkeyBackendTest, EveryKeyActsWhateverTheLockKeys)
{
    m_backend->bind(HotkeyTable::bindings());
    EXPECT_TRUE(m_backend->failures().isEmpty());

    // Plain, then with Num Lock on, then with Caps Lock on as well.
    const QList<QString> lockKeys = {QString(), QStringLiteral("Num_Lock"), QStringLiteral("Caps_Lock")};
    const QList<quint16> expectedState = {0, XCB_MOD_MASK_2, XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK};
    OtherClient probe(s_display->name());
    for (int round = 0; round < lockKeys.size(); ++round) {
        if (!lockKeys[round].isEmpty()) {
            ASSERT_TRUE(s_display->xdotool({QStringLiteral("key"), lockKeys[round]}));
        }
        ASSERT_EQ(probe.modifierState() & (XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK), expectedState[round]);
        m_pressed.clear();
        QList<quint32> expected;
        for (const HotkeyBinding &binding : HotkeyTable::bindings()) {
            ASSERT_TRUE(press(binding));
            expected.append(binding.id);
            ASSERT_TRUE(waitForPresses(expected.size())) << "round " << round << ": " << binding.keycap().toStdString();
        }
        EXPECT_EQ(m_pressed, expected) << "round " << round;
    }
}

TEST_F(XcbHotkeyBackendTest, HeldKeyActsOnce)
{
    m_backend->bind(HotkeyTable::bindings());
    const HotkeyBinding toggle = HotkeyTable::forAction(HotkeyAction::ToggleOverlay);
    ASSERT_TRUE(s_display->xdotool({QStringLiteral("keydown"), xdotoolKey(toggle)}));
    // The server repeats the held key; wait until a few repeats came in.
    const bool repeated = TestEnvironment::waitUntil([&] { return m_backend->swallowedRepeats() >= 3; },
                                                     std::chrono::seconds(5));
    ASSERT_TRUE(s_display->xdotool({QStringLiteral("keyup"), xdotoolKey(toggle)}));
    ASSERT_TRUE(repeated);
    EXPECT_EQ(m_pressed, QList<quint32>{1});

    // Released, the next press acts again.
    ASSERT_TRUE(press(toggle));
    ASSERT_TRUE(waitForPresses(2));
    EXPECT_EQ(m_pressed, (QList<quint32>{1, 1}));
}

TEST_F(XcbHotkeyBackendTest, KeyHeldByAnotherClientIsReportedAndRetried)
{
    const HotkeyBinding panic = HotkeyTable::forAction(HotkeyAction::Panic);
    auto other = std::make_unique<OtherClient>(s_display->name());
    ASSERT_TRUE(other->grab(quint8(panic.x11Keycode()), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));

    m_backend->bind(HotkeyTable::bindings());
    GlobalHotkeyBackend::Failures expected;
    expected.insert(10, GlobalHotkeyBackend::Failure::Taken);
    EXPECT_EQ(m_backend->failures(), expected);

    // The panic key goes to its owner; the others still work.
    ASSERT_TRUE(press(panic));
    ASSERT_TRUE(press(HotkeyTable::forAction(HotkeyAction::ClickThrough)));
    ASSERT_TRUE(waitForPresses(1));
    EXPECT_EQ(m_pressed, QList<quint32>{11});

    // Once the other program lets go, binding again takes every key.
    other.reset();
    m_backend->bind(HotkeyTable::bindings());
    EXPECT_TRUE(m_backend->failures().isEmpty());
    m_pressed.clear();
    ASSERT_TRUE(press(panic));
    ASSERT_TRUE(waitForPresses(1));
    EXPECT_EQ(m_pressed, QList<quint32>{10});
}

TEST_F(XcbHotkeyBackendTest, PartlyHeldKeyDoesNotCount)
{
    // Another client holds Ctrl+Alt+E only with Num Lock on: the key would
    // fail the user exactly then, so it is not bound at all.
    const HotkeyBinding panic = HotkeyTable::forAction(HotkeyAction::Panic);
    OtherClient other(s_display->name());
    ASSERT_TRUE(other.grab(quint8(panic.x11Keycode()), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_2));

    m_backend->bind(HotkeyTable::bindings());
    EXPECT_EQ(m_backend->failures().keys(), QList<quint32>{10});

    ASSERT_TRUE(press(panic));
    ASSERT_TRUE(press(HotkeyTable::forAction(HotkeyAction::ClickThrough)));
    ASSERT_TRUE(waitForPresses(1));
    EXPECT_EQ(m_pressed, QList<quint32>{11});
}

TEST_F(XcbHotkeyBackendTest, NothingActsAfterUnbinding)
{
    m_backend->bind(HotkeyTable::bindings());
    m_backend->unbindAll();

    // Every key is free again: a second client binds them all and hears the
    // presses the first one no longer gets.
    XcbHotkeyBackend second(s_display->name());
    QList<quint32> secondPressed;
    QObject::connect(&second, &GlobalHotkeyBackend::activated, [&](quint32 id) { secondPressed.append(id); });
    second.bind(HotkeyTable::bindings());
    EXPECT_TRUE(second.failures().isEmpty());
    ASSERT_TRUE(press(HotkeyTable::forAction(HotkeyAction::Panic)));
    ASSERT_TRUE(press(HotkeyTable::forAction(HotkeyAction::ToggleOverlay)));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return secondPressed.size() == 2; }, std::chrono::seconds(5)));
    EXPECT_TRUE(m_pressed.isEmpty());
}

TEST_F(XcbHotkeyBackendTest, QuickPressesArriveInOrder)
{
    m_backend->bind(HotkeyTable::bindings());
    ASSERT_TRUE(s_display->xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+8"), QStringLiteral("ctrl+alt+9"),
                                    QStringLiteral("ctrl+alt+8")}));
    ASSERT_TRUE(waitForPresses(3));
    EXPECT_EQ(m_pressed, (QList<quint32>{4, 5, 4}));
}

// While another client holds the whole keyboard no key grab fires: the
// bound keys still act, from the server's raw key events, with exactly
// Ctrl+Alt as a grab would take them, and once each.
TEST_F(XcbHotkeyBackendTest, KeysActWhileAnotherClientHoldsTheKeyboard)
{
    m_backend->bind(HotkeyTable::bindings());
    ASSERT_TRUE(m_backend->readsRawKeys());
    OtherClient other(s_display->name());
    ASSERT_TRUE(other.grabKeyboard());

    const struct
    {
        const char *keys;
        QList<quint32> acts;
    } cases[] = {
        {"ctrl+alt+e", {10}},
        {"e", {}},
        {"ctrl+e", {}},
        {"alt+e", {}},
        {"ctrl+alt+shift+e", {}},
        {"super+ctrl+alt+e", {}},
        {"ctrl+alt+Return", {8}},
        {"ctrl+alt+7 ctrl+alt+9", {3, 5}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys);
        m_pressed.clear();
        QStringList arguments{QStringLiteral("key")};
        arguments += QString::fromLatin1(c.keys).split(QLatin1Char(' '));
        // Ctrl+Alt+U after the keys: once it acts, everything before it has come.
        arguments += QStringLiteral("ctrl+alt+u");
        ASSERT_TRUE(s_display->xdotool(arguments));
        ASSERT_TRUE(waitForPresses(c.acts.size() + 1));
        EXPECT_EQ(m_pressed, c.acts + QList<quint32>{11});
    }

    // The same with Num Lock on, and once the keyboard is free again.
    ASSERT_TRUE(s_display->xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")}));
    m_pressed.clear();
    ASSERT_TRUE(press(HotkeyTable::forAction(HotkeyAction::Panic)));
    ASSERT_TRUE(waitForPresses(1));
    other.ungrabKeyboard();
    ASSERT_TRUE(press(HotkeyTable::forAction(HotkeyAction::Panic)));
    ASSERT_TRUE(press(HotkeyTable::forAction(HotkeyAction::ClickThrough)));
    ASSERT_TRUE(waitForPresses(3));
    EXPECT_EQ(m_pressed, (QList<quint32>{10, 10, 11}));
}

// People let go of a hot key's keys in every order. Whatever the order, the
// key acts once, and afterwards letters typed without Ctrl and Alt into
// another program act as nothing: the modifiers are the server's, not a
// tally of key events (the key's own grab keeps the modifiers' releases from
// the raw events while it is held).
TEST_F(XcbHotkeyBackendTest, AfterAHotKeyLettersTypedElsewhereActAsNothingWhateverTheOrderOfRelease)
{
    m_backend->bind(HotkeyTable::bindings());
    OtherClient other(s_display->name());
    const xcb_window_t typedInto = other.showFocusedWindow();
    const xcb_window_t elsewhere = other.showFocusedWindow();
    const QString into = QString::number(typedInto);
    const QString away = QString::number(elsewhere);

    const struct
    {
        const char *name;
        QString keys;
        QList<quint32> acts;
    } cases[] = {
        {"the letter first", QStringLiteral("keydown ctrl keydown alt keydown 8 keyup 8 keyup alt keyup ctrl"), {4}},
        {"Alt, then Ctrl, then the letter", QStringLiteral("keydown ctrl keydown alt keydown 8 keyup alt keyup ctrl keyup 8"), {4}},
        {"Ctrl, then Alt, then the letter", QStringLiteral("keydown ctrl keydown alt keydown 8 keyup ctrl keyup alt keyup 8"), {4}},
        {"Alt, then the letter, then Ctrl", QStringLiteral("keydown ctrl keydown alt keydown 8 keyup alt keyup 8 keyup ctrl"), {4}},
        {"Ctrl, then the letter, then Alt", QStringLiteral("keydown alt keydown ctrl keydown e keyup ctrl keyup e keyup alt"), {10}},
        {"two keys on one hold, modifiers first",
         QStringLiteral("keydown ctrl keydown alt keydown 7 keyup 7 keydown 9 keyup alt keyup ctrl keyup 9"), {3, 5}},
        {"the focus moving between the keys",
         QStringLiteral("keydown ctrl windowfocus ") + away + QStringLiteral(" keydown alt keydown i windowfocus ") + into
             + QStringLiteral(" keyup alt keyup ctrl keyup i"),
         {2}},
        {"the focus moving while the letter is held",
         QStringLiteral("keydown ctrl keydown alt keydown c windowfocus ") + away + QStringLiteral(" keyup ctrl keyup alt windowfocus ")
             + into + QStringLiteral(" keyup c"),
         {1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_pressed.clear();
        // At a person's pace: each key a little after the one before.
        ASSERT_TRUE(xdotool(QString(c.keys).replace(QLatin1Char(' ') + QStringLiteral("key"),
                                                    QStringLiteral(" sleep 0.08 key"))));
        ASSERT_TRUE(xdotool(QStringLiteral("windowfocus ") + into));
        ASSERT_TRUE(waitForPresses(c.acts.size()));
        EXPECT_EQ(m_pressed, c.acts);
        EXPECT_EQ(typePlainLettersInto(other), QList<quint32>{11}) << "plain letters acted as hot keys";
    }
}

// With StickyKeys on, Ctrl and Alt pressed one after the other stay latched
// (or locked, pressed twice) for the next key: the server's key grab takes
// them as held, and so does the hot key while another client holds the
// keyboard (a window manager's drag).
TEST_F(XcbHotkeyBackendTest, StickyModifiersCountWhateverHoldsTheKeyboard)
{
    m_backend->bind(HotkeyTable::bindings());
    OtherClient typing(s_display->name());
    typing.showFocusedWindow();
    ASSERT_TRUE(s_display->run(QStringLiteral("xkbset"), {QStringLiteral("sticky"), QStringLiteral("-twokey"),
                                                         QStringLiteral("latchlock")}));
    struct StickyOff
    {
        ~StickyOff() { s_display->run(QStringLiteral("xkbset"), {QStringLiteral("-sticky")}); }
    } stickyOff;

    const struct
    {
        const char *name;
        bool grabbed;
        QString keys;
        QList<quint32> acts;
    } cases[] = {
        {"latched", false, QStringLiteral("key Control_L sleep 0.08 key Alt_L sleep 0.08 key e"), {10}},
        {"latched, during another client's grab", true, QStringLiteral("key Control_L sleep 0.08 key Alt_L sleep 0.08 key e"), {10}},
        {"locked, during another client's grab", true,
         QStringLiteral("key Control_L sleep 0.08 key Control_L sleep 0.08 key Alt_L sleep 0.08 key Alt_L sleep 0.08 "
                        "key s sleep 0.08 key 9 sleep 0.08 key Control_L sleep 0.08 key Alt_L"),
         {6, 5}},
        {"one latched, one held, during another client's grab", true,
         QStringLiteral("key Alt_L sleep 0.08 keydown Control_L sleep 0.08 key v sleep 0.08 keyup Control_L"), {7}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<OtherClient> holder;
        if (c.grabbed) {
            holder.emplace(s_display->name());
            ASSERT_TRUE(holder->grabKeyboard());
        }
        m_pressed.clear();
        ASSERT_TRUE(xdotool(c.keys));
        ASSERT_TRUE(waitForPresses(c.acts.size()));
        EXPECT_EQ(m_pressed, c.acts);
        // During the grab the letters go to the client that holds the keyboard.
        EXPECT_EQ(typePlainLettersInto(holder ? *holder : typing), QList<quint32>{11})
            << "plain letters acted as hot keys";
    }
}

// People type at every pace, a fast typist at 5 to 20 ms a key with the keys
// rolled over (the next one down before the last one is up): into another
// program's window, into a client that holds the keyboard as a window manager
// does, and into one that holds it as a toolkit's pop-up does (a file
// chooser's completion list while a path is typed). Between the words the
// keymap changes: another layout, a second group locked for its letters,
// keys the keymap lacks bound to a spare key code for a moment (as xdotool,
// input methods and on-screen keyboards do). A hot key comes first, let go
// Alt first and the letter last. Plain letters act as nothing, and the hot
// key that follows acts once.
TEST_F(XcbHotkeyBackendTest, PlainTypingAtATypistsPaceActsAsNothingWhateverHoldsTheKeyboardAndTheKeymap)
{
    m_backend->bind(HotkeyTable::bindings());
    ASSERT_TRUE(m_backend->failures().isEmpty());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString keymap = folder.filePath(QStringLiteral("keymap.xkb"));
    const QString display = QString::fromLatin1(s_display->name());
    ASSERT_TRUE(s_display->run(QStringLiteral("xkbcomp"), {QStringLiteral("-xkb"), display, keymap}));
    struct KeymapBack
    {
        QStringList arguments;
        ~KeymapBack() { s_display->run(QStringLiteral("xkbcomp"), arguments); }
    } keymapBack{{keymap, display}};

    enum class Holder { None, WindowManager, ToolkitPopup };
    const struct
    {
        const char *name;
        Holder holder;
        QStringList layout;
        QString text;
    } cases[] = {
        {"into another program's window", Holder::None, {QStringLiteral("us")},
         QStringLiteral("/home/sarah/essays/see-sales_notes CV.txt")},
        {"during a window manager's grab", Holder::WindowManager, {QStringLiteral("us")},
         QStringLiteral("/home/raj/Documents/resume-see-ess.pdf")},
        {"into a toolkit's pop-up, keys the keymap lacks", Holder::ToolkitPopup, {QStringLiteral("us")},
         QStringLiteral("/home/sarah/Documents/r\u00e9sum\u00e9 \u20ac-see.txt")},
        {"into a toolkit's pop-up, a second group", Holder::ToolkitPopup,
         {QStringLiteral("-layout"), QStringLiteral("us,ru"), QStringLiteral("-option"), QStringLiteral("grp:alt_shift_toggle")},
         QStringLiteral("/home/sarah/\u0437\u0430\u043c\u0435\u0442\u043a\u0438/see-essays.txt")},
        {"into a toolkit's pop-up, a layout with a third level", Holder::ToolkitPopup,
         {QStringLiteral("-layout"), QStringLiteral("de")}, QStringLiteral("/home/sarah/Stra\u00dfe/see@sales\u20ac~e.txt")},
        {"during a window manager's grab, a second group", Holder::WindowManager,
         {QStringLiteral("-layout"), QStringLiteral("us,ru")}, QStringLiteral("essays \u0441\u0435\u0441\u0441\u0438\u044f see")},
    };
    // The letters of the panic key, the minutes, the overlay and click-through,
    // rolled over at 5 ms a key.
    QString rolled;
    const QStringList letters = {QStringLiteral("e"), QStringLiteral("s"), QStringLiteral("s"), QStringLiteral("a"),
                                 QStringLiteral("y"), QStringLiteral("s"), QStringLiteral("slash"), QStringLiteral("c"),
                                 QStringLiteral("u"), QStringLiteral("e"), QStringLiteral("s"), QStringLiteral("e"),
                                 QStringLiteral("i"), QStringLiteral("v"), QStringLiteral("f")};
    for (int i = 0; i < letters.size(); ++i) {
        rolled += QStringLiteral(" keydown ") + letters[i] + QStringLiteral(" sleep 0.005");
        if (i > 0)
            rolled += QStringLiteral(" keyup ") + letters[i - 1] + QStringLiteral(" sleep 0.005");
    }
    rolled += QStringLiteral(" keyup ") + letters.last();

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(s_display->run(QStringLiteral("setxkbmap"),
                                   c.layout.size() == 1 ? QStringList{QStringLiteral("-layout"), c.layout[0]} : c.layout));
        OtherClient typing(s_display->name());
        typing.showFocusedWindow();
        std::optional<OtherClient> holder;
        if (c.holder != Holder::None) {
            holder.emplace(s_display->name());
            ASSERT_TRUE(c.holder == Holder::WindowManager ? holder->grabKeyboard() : holder->grabKeyboardAsAToolkitPopup());
        }
        OtherClient &typedInto = holder ? *holder : typing;
        m_pressed.clear();
        ASSERT_TRUE(xdotool(QStringLiteral("keydown ctrl sleep 0.01 keydown alt sleep 0.01 keydown 8 sleep 0.01 keyup alt "
                                           "sleep 0.01 keyup ctrl sleep 0.01 keyup 8")));
        int typed = 0;
        for (int delay : {20, 10, 5}) {
            ASSERT_TRUE(s_display->xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QString::number(delay), c.text}));
            typed += int(c.text.size());
        }
        ASSERT_TRUE(xdotool(rolled));
        typed += int(letters.size());
        // Everything typed has reached the program; whatever the backend made
        // of it comes before the Ctrl+Alt+U that follows.
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return typedInto.keyPresses() >= typed; }, std::chrono::seconds(10)))
            << typedInto.keyPresses() << " of " << typed;
        ASSERT_TRUE(press(HotkeyTable::forAction(HotkeyAction::ClickThrough)));
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return m_pressed.contains(11); }, std::chrono::seconds(5)));
        EXPECT_EQ(m_pressed, (QList<quint32>{4, 11})) << "plain letters acted as hot keys";
    }
}

// The keyboard is heard only while a hot key is bound: keys typed in other
// programs reach the backend neither before the keys are bound, nor while
// another program holds every one of them, nor after they are let go.
TEST_F(XcbHotkeyBackendTest, HearsTheKeyboardOnlyWhileAKeyIsBound)
{
    OtherClient typing(s_display->name());
    typing.showFocusedWindow();
    // Words of letters of no hot key, which no grab of another program takes.
    const auto type = [&](const char *word) {
        const int before = typing.keyPresses();
        return xdotool(QStringLiteral("type --delay 20 ") + QString::fromLatin1(word))
            && TestEnvironment::waitUntil([&] { return typing.keyPresses() >= before + int(qstrlen(word)); },
                                          std::chrono::seconds(5));
    };
    // Binding waits for the server's answer: what it sent before has come by
    // then, and is read next.
    const auto bindAndRead = [&] {
        m_backend->bind(HotkeyTable::bindings());
        QCoreApplication::processEvents();
        return m_backend->rawKeyEventsRead();
    };

    ASSERT_TRUE(type("hollow"));
    EXPECT_EQ(bindAndRead(), 0) << "heard before any key was bound";
    ASSERT_TRUE(m_backend->failures().isEmpty());

    ASSERT_TRUE(type("hollow"));
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return m_backend->rawKeyEventsRead() >= 12; }, std::chrono::seconds(5)))
        << "not heard while bound";
    const int heard = m_backend->rawKeyEventsRead();

    m_backend->unbindAll();
    ASSERT_TRUE(type("hollow"));
    {
        OtherClient holder(s_display->name());
        for (const HotkeyBinding &binding : HotkeyTable::bindings())
            ASSERT_TRUE(holder.grab(quint8(binding.x11Keycode()), XCB_MOD_MASK_ANY));
        EXPECT_EQ(bindAndRead(), heard) << "heard after the keys were let go";
        EXPECT_EQ(m_backend->failures().size(), 11);
        ASSERT_TRUE(type("hollow"));
        EXPECT_EQ(bindAndRead(), heard) << "heard while another program holds every key";
    }
}

TEST(XcbHotkeyBackendWithoutDisplay, EveryKeyFailsAsUnsupported)
{
    XcbHotkeyBackend backend(QByteArrayLiteral(":99999"));
    EXPECT_FALSE(backend.isConnected());
    backend.bind(HotkeyTable::bindings());
    EXPECT_EQ(backend.failures().size(), 11);
    for (GlobalHotkeyBackend::Failure failure : backend.failures())
        EXPECT_EQ(failure, GlobalHotkeyBackend::Failure::Unsupported);
}

} // namespace
