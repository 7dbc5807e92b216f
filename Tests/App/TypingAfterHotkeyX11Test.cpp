// Typing after a hot key. People let go of Ctrl, Alt and the letter in every
// order; afterwards the letters of the hot keys, typed without Ctrl and Alt,
// are text wherever they go: in another program's window and in the app's
// own fields.
#include "AppModel.h"
#include "ExpandedPanelView.h"
#include "GlobalKeysX11Fixture.h"
#include "OverlayView.h"
#include "OverlayWindow.h"
#include "TestEnvironment.h"
#include "X11Session.h"

#include <QLineEdit>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>

using namespace std::chrono_literals;
using TestEnvironment::waitUntil;

namespace {

// A window of another program, which counts the keys typed into it.
class ForeignWindow
{
public:
    ForeignWindow()
    {
        int screen = 0;
        m_connection = xcb_connect(nullptr, &screen);
        const xcb_screen_t *root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        const uint32_t values[] = {root->white_pixel, XCB_EVENT_MASK_KEY_PRESS};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, root->root, 40, 40, 300, 120, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                          values);
        const char title[] = "Another program";
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            sizeof title - 1, title);
        xcb_map_window(m_connection, m_window);
        xcb_flush(m_connection);
    }
    ~ForeignWindow() { xcb_disconnect(m_connection); }

    unsigned long id() const { return m_window; }

    int keyPresses()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7f) == XCB_KEY_PRESS)
                ++m_keyPresses;
            std::free(event);
        }
        return m_keyPresses;
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = 0;
    int m_keyPresses = 0;
};

void xdotool(const QString &line)
{
    X11Session::run(QStringLiteral("xdotool"), line.split(QLatin1Char(' '), Qt::SkipEmptyParts));
}

class TypingAfterHotkeyX11 : public GlobalKeysX11Fixture
{
};

TEST_F(TypingAfterHotkeyX11, LettersTypedAfterAHotKeyAreTextInOtherProgramsAndInTheApp)
{
    AppDelegate &app = launchWithGlobalKeys();
    ASSERT_TRUE(app.hotkeys().registrationFailures().isEmpty());
    AppModel &model = app.model();
    model.setOverlayMode(OverlayMode::expanded);
    model.setIsOverlayVisible(true);
    OverlayWindow *panel = app.overlayWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, TestEnvironment::windowExposeTimeoutMs));
    ASSERT_TRUE(waitUntil([&] { return X11Session::isViewable(panel->winId()); }));
    auto *overlay = qobject_cast<OverlayView *>(panel->contentWidget());
    ASSERT_NE(overlay, nullptr);
    QLineEdit *question = overlay->expanded()->questionField();
    ASSERT_NE(question, nullptr);
    model.setCurrentDepth(DepthLevel::engineer);
    const bool clickThrough = model.isClickThrough();
    const bool interview = model.isInterviewMode();
    const int panics = model.panicToken();

    // Ctrl+Alt+8, let go of Alt, then Ctrl, then 8, at a person's pace.
    xdotool(QStringLiteral("keydown ctrl sleep 0.1 keydown alt sleep 0.1 keydown 8 sleep 0.1 keyup alt sleep 0.1 "
                           "keyup ctrl sleep 0.1 keyup 8"));
    ASSERT_TRUE(waitUntil([&] { return model.currentDepth() == DepthLevel::architect; }, 10s));

    // Another program in front: its text is its own.
    ForeignWindow other;
    ASSERT_TRUE(waitUntil([&] { return X11Session::isViewable(other.id()); }));
    xdotool(QStringLiteral("windowactivate --sync ") + QString::number(other.id()));
    const QString typed = QStringLiteral("hello there user@example.com");
    X11Session::run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), typed});
    xdotool(QStringLiteral("key Return"));
    EXPECT_TRUE(waitUntil([&] { return other.keyPresses() >= typed.size() + 1; }, 10s)) << other.keyPresses();

    // The app's own question field.
    ASSERT_TRUE(X11Session::activate(panel));
    const QPoint at = question->mapToGlobal(question->rect().center());
    xdotool(QStringLiteral("mousemove %1 %2 click 1").arg(at.x()).arg(at.y()));
    ASSERT_TRUE(waitUntil([&] { return question->hasFocus(); }, 10s));
    X11Session::run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"),
                                                QStringLiteral("see")});
    EXPECT_TRUE(waitUntil([&] { return question->text() == QStringLiteral("see"); }, 10s)) << question->text().toStdString();

    // A hot key after it all: whatever the typing did has happened by the time it acts.
    X11Session::key(QStringLiteral("ctrl+alt+i"));
    ASSERT_TRUE(waitUntil([&] { return model.isInterviewMode() != interview; }, 10s));
    EXPECT_EQ(model.panicToken(), panics) << "typing ran the panic hide";
    EXPECT_FALSE(model.isPanicked());
    EXPECT_TRUE(X11Session::isViewable(panel->winId()));
    EXPECT_EQ(model.isClickThrough(), clickThrough);
    EXPECT_EQ(model.currentDepth(), DepthLevel::architect);
}

} // namespace
