// The panic key while the window manager moves or resizes the overlay: it
// then holds the keyboard for the whole drag, so neither the key grab nor
// the app's own connection sees the key.
#include "AppModel.h"
#include "GlobalKeysX11Fixture.h"
#include "HotkeyManager.h"
#include "OverlayWindow.h"
#include "TestEnvironment.h"
#include "X11Session.h"
#include "XcbHotkeyBackend.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>

using namespace std::chrono_literals;
using TestEnvironment::waitUntil;

namespace {

// Whether some client holds the keyboard now: a grab of our own is refused
// then (and let go at once when it is not).
bool keyboardIsGrabbed()
{
    int screen = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_grab_keyboard_reply_t *reply = xcb_grab_keyboard_reply(
        connection,
        xcb_grab_keyboard(connection, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
    const bool grabbed = reply && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS)
        xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
    std::free(reply);
    xcb_disconnect(connection);
    return grabbed;
}

// Where the server has the window now: the toolkit may learn of a move by
// the window manager only once the drag ends.
QRect serverGeometry(WId window)
{
    int screen = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screen);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    QRect rect;
    xcb_get_geometry_reply_t *size =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, xcb_window_t(window)), nullptr);
    xcb_translate_coordinates_reply_t *origin = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, xcb_window_t(window), root, 0, 0), nullptr);
    if (size && origin)
        rect = QRect(origin->dst_x, origin->dst_y, size->width, size->height);
    std::free(size);
    std::free(origin);
    xcb_disconnect(connection);
    return rect;
}

void xdotool(const QStringList &arguments)
{
    X11Session::run(QStringLiteral("xdotool"), arguments);
}

// A spot of the area that a press reaches the area itself on (not a button
// or a field inside it), in global coordinates.
std::optional<QPoint> bareSpot(QWidget *area)
{
    for (int y = area->height() / 2; y < area->height(); y += 4) {
        for (int x = 12; x < area->width() - 12; x += 6) {
            bool bare = true;
            for (QWidget *hit = area->childAt(x, y); hit && hit != area && bare; hit = hit->parentWidget()) {
                const auto *label = qobject_cast<QLabel *>(hit);
                bare = !hit->inherits("QAbstractButton") && !hit->inherits("QAbstractScrollArea")
                    && !hit->inherits("QLineEdit") && !hit->inherits("QComboBox")
                    && (!label || label->textInteractionFlags() == Qt::NoTextInteraction);
            }
            if (bare)
                return area->mapToGlobal(QPoint(x, y));
        }
    }
    return std::nullopt;
}

struct DragCase
{
    const char *name;
    OverlayMode mode;
    // Where the drag starts, in global coordinates.
    std::function<std::optional<QPoint>(OverlayWindow *)> start;
};

void PrintTo(const DragCase &dragCase, std::ostream *out)
{
    *out << dragCase.name;
}

class PanicKeyDuringWindowDrag : public GlobalKeysX11Fixture, public ::testing::WithParamInterface<DragCase>
{
protected:
    void TearDown() override
    {
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        GlobalKeysX11Fixture::TearDown();
    }
};

TEST_P(PanicKeyDuringWindowDrag, HidesTheOverlayOnTheFirstPressAndItStaysHidden)
{
    AppDelegate &app = launchWithGlobalKeys();
    ASSERT_TRUE(app.hotkeys().registrationFailures().isEmpty());
    AppModel &model = app.model();
    model.setOverlayMode(GetParam().mode);
    model.setIsOverlayVisible(true);
    OverlayWindow *overlay = app.overlayWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(overlay, TestEnvironment::windowExposeTimeoutMs));
    ASSERT_TRUE(waitUntil([&] { return X11Session::isViewable(overlay->winId()) && !overlay->isSettlingOwnFrame(); }));
    const QRect before = overlay->geometry();
    const std::optional<QPoint> start = GetParam().start(overlay);
    ASSERT_TRUE(start) << "no spot to drag from";

    // Pressed, then moved step by step with the button held until the window
    // manager has the drag, and the keyboard with it.
    xdotool({QStringLiteral("mousemove"), QString::number(start->x()), QString::number(start->y()),
             QStringLiteral("mousedown"), QStringLiteral("1")});
    bool dragging = false;
    for (int step = 0; step < 60 && !dragging; ++step) {
        xdotool({QStringLiteral("mousemove_relative"), QStringLiteral("--"), QStringLiteral("4"), QStringLiteral("3")});
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        dragging = serverGeometry(overlay->winId()) != before && keyboardIsGrabbed();
    }
    ASSERT_TRUE(dragging) << "the window manager did not take the drag";
    const int panics = model.panicToken();

    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+e")});
    EXPECT_TRUE(waitUntil([&] { return model.isPanicked(); }, 10s)) << "the press was lost during the drag";
    EXPECT_TRUE(waitUntil([&] { return !X11Session::isViewable(overlay->winId()); }, 10s)) << "still on screen";

    // Let go: the overlay stays hidden, and the press counted once.
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    const bool interview = model.isInterviewMode();
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+i")});
    ASSERT_TRUE(waitUntil([&] { return model.isInterviewMode() != interview; }, 10s));
    EXPECT_FALSE(X11Session::isViewable(overlay->winId()));
    EXPECT_EQ(model.panicToken(), panics + 1) << "one press, one panic";
    EXPECT_TRUE(m_keys->readsRawKeys());
}

INSTANTIATE_TEST_SUITE_P(
    Drags, PanicKeyDuringWindowDrag,
    ::testing::Values(DragCase{"MovingThePill", OverlayMode::pill,
                               [](OverlayWindow *overlay) -> std::optional<QPoint> {
                                   auto *pill = overlay->findChild<QWidget *>(QStringLiteral("overlayPill"));
                                   return pill ? bareSpot(pill) : std::nullopt;
                               }},
                      DragCase{"MovingThePanelByItsHeader", OverlayMode::expanded,
                               [](OverlayWindow *overlay) -> std::optional<QPoint> {
                                   auto *header = overlay->findChild<QWidget *>(QStringLiteral("panelHeader"));
                                   return header ? bareSpot(header) : std::nullopt;
                               }},
                      DragCase{"ResizingThePanel", OverlayMode::expanded,
                               [](OverlayWindow *overlay) -> std::optional<QPoint> {
                                   return overlay->mapToGlobal(
                                       QPoint(overlay->width() - OverlayWindow::resizeGrip / 2, overlay->height() / 2));
                               }}),
    [](const ::testing::TestParamInfo<DragCase> &info) { return std::string(info.param.name); });

} // namespace
