// The desktop's own file chooser, as the GTK platform theme opens it: drawn
// and run by GTK on an X connection of its own, which the app never reads.
// It must open above the always-on-top overlay, the panic key must act
// while one of its drop-downs holds the keyboard, and a path typed into it
// is text, never hot keys.
#include "AppModel.h"
#include "HotkeyManager.h"
#include "OverlayView.h"
#include "OverlayViewModel.h"
#include "OverlayWindow.h"
#include "ShellCommands.h"
#include "ShellX11Fixture.h"
#include "TestEnvironment.h"
#include "X11Session.h"
#include "XcbHotkeyBackend.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>

using namespace std::chrono_literals;
using TestEnvironment::waitUntil;

namespace {

// The X server's view, over a connection of the test's own.
class ServerView
{
public:
    ServerView()
    {
        int screen = 0;
        m_connection = xcb_connect(nullptr, &screen);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~ServerView() { xcb_disconnect(m_connection); }

    // The top-level windows on screen now (the window manager's frames and
    // the windows it does not manage, such as drop-down lists).
    QSet<quint32> viewableTopLevels() const
    {
        QSet<quint32> viewable;
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
        if (!tree)
            return viewable;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        for (int i = 0; i < count; ++i) {
            xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, children[i]), nullptr);
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                viewable.insert(children[i]);
            std::free(attributes);
        }
        std::free(tree);
        return viewable;
    }

    // Where a window is on screen (in root coordinates) and its size.
    QRect geometry(quint32 window) const
    {
        QRect rect;
        xcb_get_geometry_reply_t *size = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        xcb_translate_coordinates_reply_t *origin = xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr);
        if (size && origin)
            rect = QRect(origin->dst_x, origin->dst_y, size->width, size->height);
        std::free(size);
        std::free(origin);
        return rect;
    }

    // Whether some client holds the keyboard: a grab of our own is refused then.
    bool keyboardIsGrabbed() const
    {
        xcb_grab_keyboard_reply_t *reply = xcb_grab_keyboard_reply(
            m_connection,
            xcb_grab_keyboard(m_connection, 0, m_root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
        const bool grabbed = reply && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
        if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS) {
            xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
            xcb_flush(m_connection);
        }
        std::free(reply);
        return grabbed;
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
};

// The windows the window manager manages, bottom to top.
QList<unsigned long> stackingOrder()
{
    const QString out = X11Session::run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")})
                            .value_or(QString());
    QList<unsigned long> order;
    static const QRegularExpression id(QStringLiteral("0x[0-9a-fA-F]+"));
    for (auto it = id.globalMatch(out); it.hasNext();)
        order.append(it.next().captured().toULong(nullptr, 16));
    return order;
}

// GTK's window of the dialog of this title, once it is on screen: the
// window of that title that is not the Qt dialog's own (never mapped).
std::optional<unsigned long> gtkWindow(const QString &title, const QFileDialog *dialog)
{
    const QString out = X11Session::run(QStringLiteral("xdotool"),
                                        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                         QStringLiteral("^%1$").arg(title)})
                            .value_or(QString());
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const unsigned long window = line.trimmed().toULong();
        if (window && window != dialog->winId())
            return window;
    }
    return std::nullopt;
}

QWidget *shownWindow(const QString &title)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowTitle() == title)
            return window;
    }
    return nullptr;
}

// Opens a file dialog of the app as the user does; returns the Qt dialog.
using DialogOpener = std::function<QFileDialog *(AppDelegate &)>;

QFileDialog *openKnowledgeImport(AppDelegate &app)
{
    app.commands().addKnowledgeDocument();
    return app.commands().fileDialog();
}

// "Import File" of the job-description window: a dialog owned by that
// window, with a file-type drop-down.
QFileDialog *openJobDescriptionImport(AppDelegate &app)
{
    auto *overlay = qobject_cast<OverlayView *>(app.overlayWindow()->contentWidget());
    if (!overlay)
        return nullptr;
    overlay->viewModel().setShowJDImport(true);
    QWidget *window = nullptr;
    if (!waitUntil([&] { return (window = shownWindow(QStringLiteral("Import Job Description"))) != nullptr; }))
        return nullptr;
    QPushButton *importFile = nullptr;
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("Import File"))
            importFile = button;
    }
    if (!importFile)
        return nullptr;
    importFile->click();
    return window->findChild<QFileDialog *>();
}

struct DialogCase
{
    const char *name;
    DialogOpener open;
    QString title;
};

class NativeFileDialog : public ShellX11Fixture
{
protected:
    void SetUp() override
    {
        ShellX11Fixture::SetUp();
        if (IsSkipped())
            return;
        for (const char *tool : {"xprop", "xdotool"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << "needs " << tool << " (scripts/setup.sh --tests installs it)";
        }
    }

    // The app with its real global keys and its overlay on screen.
    AppDelegate &launchWithOverlay()
    {
        AppDelegate &app = makeApp([this](AppDelegate::Options &options) {
            auto keys = std::make_unique<XcbHotkeyBackend>(qgetenv("DISPLAY"));
            m_keys = keys.get();
            options.hotkeys = std::make_unique<HotkeyManager>(std::move(keys));
        });
        app.launch();
        app.model().setOverlayMode(OverlayMode::expanded);
        app.model().setIsOverlayVisible(true);
        return app;
    }

    // Opens the dialog and waits until GTK's window of it is on screen;
    // skips where Qt's own dialog opens instead (no GTK theme installed).
    std::optional<unsigned long> openNative(AppDelegate &app, const DialogCase &dialogCase)
    {
        m_dialog = dialogCase.open(app);
        if (!m_dialog)
            return std::nullopt;
        if (!m_dialog->testAttribute(Qt::WA_DontShowOnScreen)) {
            m_noNativeDialog = true;
            return std::nullopt;
        }
        std::optional<unsigned long> window;
        waitUntil([&] { return (window = gtkWindow(dialogCase.title, m_dialog)).has_value(); }, 30s);
        return window;
    }

    XcbHotkeyBackend *m_keys = nullptr;
    QPointer<QFileDialog> m_dialog;
    bool m_noNativeDialog = false;
};

class NativeFileDialogStacking : public NativeFileDialog, public ::testing::WithParamInterface<DialogCase>
{
};

// The panel stays above every other application's windows; the app's own
// dialogs, GTK's included, open above the panel.
TEST_P(NativeFileDialogStacking, OpensAboveTheOverlay)
{
    AppDelegate &app = launchWithOverlay();
    OverlayWindow *overlay = app.overlayWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(overlay, TestEnvironment::windowExposeTimeoutMs));

    const std::optional<unsigned long> dialog = openNative(app, GetParam());
    if (m_noNativeDialog)
        GTEST_SKIP() << "needs the GTK platform theme (qt6-gtk-platformtheme)";
    ASSERT_TRUE(dialog) << "GTK's dialog did not show";

    QList<unsigned long> order;
    const bool above = waitUntil(
        [&] {
            order = stackingOrder();
            return order.contains(*dialog) && order.indexOf(*dialog) > order.indexOf(overlay->winId());
        },
        10s);
    EXPECT_TRUE(above) << "the dialog is at " << order.indexOf(*dialog) << ", the overlay at "
                       << order.indexOf(overlay->winId());
    EXPECT_TRUE(X11Session::isViewable(overlay->winId())) << "the overlay stays";
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, NativeFileDialogStacking,
    ::testing::Values(DialogCase{"AddKnowledgeDocument", openKnowledgeImport, QStringLiteral("Add Knowledge Document")},
                      DialogCase{"ImportFileOfTheJobDescriptionWindow", openJobDescriptionImport,
                                 QStringLiteral("Import File")}),
    [](const ::testing::TestParamInfo<DialogCase> &info) { return std::string(info.param.name); });

// GTK's drop-down list holds the keyboard on GTK's own connection; the panic
// key still takes the overlay, the dialog and the list off the screen, once.
TEST_F(NativeFileDialog, ThePanicKeyActsWhileItsDropDownHoldsTheKeyboard)
{
    AppDelegate &app = launchWithOverlay();
    AppModel &model = app.model();
    OverlayWindow *overlay = app.overlayWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(overlay, TestEnvironment::windowExposeTimeoutMs));
    ASSERT_TRUE(app.hotkeys().registrationFailures().isEmpty());

    const std::optional<unsigned long> dialog =
        openNative(app, DialogCase{"ImportFile", openJobDescriptionImport, QStringLiteral("Import File")});
    if (m_noNativeDialog)
        GTEST_SKIP() << "needs the GTK platform theme (qt6-gtk-platformtheme)";
    ASSERT_TRUE(dialog) << "GTK's dialog did not show";

    // The file-type drop-down sits at the right end of the dialog's bottom
    // row, just above its buttons.
    ServerView server;
    const QSet<quint32> before = server.viewableTopLevels();
    const QRect frame = server.geometry(quint32(*dialog));
    ASSERT_TRUE(frame.isValid());
    const QPoint dropDown(frame.right() - 66, frame.bottom() - 70);
    X11Session::run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(dropDown.x()),
                                                QString::number(dropDown.y()), QStringLiteral("click"), QStringLiteral("1")});
    QSet<quint32> onScreen;
    ASSERT_TRUE(waitUntil(
        [&] {
            onScreen = server.viewableTopLevels();
            return !(onScreen - before).isEmpty() && server.keyboardIsGrabbed();
        },
        10s))
        << "the drop-down did not open with the keyboard";
    const int panics = model.panicToken();

    X11Session::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+e")});
    ASSERT_TRUE(waitUntil([&] { return model.isPanicked(); }, 10s)) << "the press was lost in the drop-down";
    QSet<quint32> left;
    EXPECT_TRUE(waitUntil(
        [&] {
            left = server.viewableTopLevels() & onScreen;
            left.subtract(before);
            return left.isEmpty() && !X11Session::isViewable(*dialog) && !X11Session::isViewable(overlay->winId());
        },
        10s))
        << left.size() << " of the dialog's windows still on screen";
    EXPECT_FALSE(server.keyboardIsGrabbed()) << "the drop-down still holds the keyboard";

    const bool interview = model.isInterviewMode();
    X11Session::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+i")});
    ASSERT_TRUE(waitUntil([&] { return model.isInterviewMode() != interview; }, 10s));
    EXPECT_EQ(model.panicToken(), panics + 1) << "one press, one panic";
}

// Typing at a fast typist's pace (20 down to 5 ms a key) into the file
// chooser after a hot key: first into its drop-down list while the list
// holds the keyboard, with letters the keymap lacks (xdotool binds each to a
// spare key code for the moment, as input methods and on-screen keyboards
// change the keymap too), then a path into the chooser itself. The path
// arrives as typed, and not one plain key acts as a hot key.
TEST_F(NativeFileDialog, TypingQuicklyIntoTheChooserAndItsDropDownIsText)
{
    AppDelegate &app = launchWithOverlay();
    AppModel &model = app.model();
    OverlayWindow *overlay = app.overlayWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(overlay, TestEnvironment::windowExposeTimeoutMs));
    ASSERT_TRUE(app.hotkeys().registrationFailures().isEmpty());
    QList<quint32> acted;
    QObject::connect(m_keys, &GlobalHotkeyBackend::activated, [&acted](quint32 id) { acted.append(id); });

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("essays")));
    const QString wanted = folder.filePath(QStringLiteral("essays/see-sales-notes for a vice chief.txt"));
    QFile file(wanted);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Senior engineer, sales systems.\n");
    file.close();

    const std::optional<unsigned long> dialog =
        openNative(app, DialogCase{"ImportFile", openJobDescriptionImport, QStringLiteral("Import File")});
    if (m_noNativeDialog)
        GTEST_SKIP() << "needs the GTK platform theme (qt6-gtk-platformtheme)";
    ASSERT_TRUE(dialog) << "GTK's dialog did not show";
    QStringList selected;
    QObject::connect(m_dialog, &QFileDialog::fileSelected, [&selected](const QString &path) { selected.append(path); });
    const auto type = [](int delay, const QString &text) {
        X11Session::run(QStringLiteral("xdotool"),
                        {QStringLiteral("type"), QStringLiteral("--delay"), QString::number(delay), text});
    };

    // The file-type drop-down, as in the panic test above.
    ServerView server;
    const QRect frame = server.geometry(quint32(*dialog));
    ASSERT_TRUE(frame.isValid());
    X11Session::run(QStringLiteral("xdotool"),
                    {QStringLiteral("mousemove"), QString::number(frame.right() - 66), QString::number(frame.bottom() - 70),
                     QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(waitUntil([&] { return server.keyboardIsGrabbed(); }, 10s)) << "the drop-down did not open";
    // A hot key first, let go Alt first and the letter last.
    X11Session::run(QStringLiteral("xdotool"),
                    QStringLiteral("keydown ctrl sleep 0.02 keydown alt sleep 0.02 keydown 8 sleep 0.02 keyup alt sleep 0.02 "
                                   "keyup ctrl sleep 0.02 keyup 8")
                        .split(QLatin1Char(' ')));
    ASSERT_TRUE(waitUntil([&] { return acted == QList<quint32>{4}; }, 10s));
    for (int delay : {20, 10, 5})
        type(delay, QStringLiteral("see sales r\u00e9sum\u00e9 \u20ac essays civ fu"));
    X11Session::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(waitUntil([&] { return !server.keyboardIsGrabbed(); }, 10s)) << "the drop-down did not close";

    // The chooser's location field, as its own shortcut opens it.
    X11Session::run(QStringLiteral("xdotool"),
                    {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(*dialog)});
    ASSERT_TRUE(waitUntil([&] { return X11Session::activeWindow() == *dialog; }, 10s));
    X11Session::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+l")});
    const QString start = folder.path() + QStringLiteral("/ess");
    type(20, start);
    type(5, wanted.mid(start.size()));
    // The first Return may go to GTK's completion of the path; a second one
    // opens the file.
    X11Session::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    if (!waitUntil([&] { return !selected.isEmpty(); }, 3s))
        X11Session::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(waitUntil([&] { return !selected.isEmpty(); }, 10s)) << "the dialog took no file";
    EXPECT_EQ(selected, QStringList{wanted}) << "the path did not arrive as typed";

    // A hot key after it all: whatever the typing did has happened by then.
    const bool interview = model.isInterviewMode();
    X11Session::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+i")});
    ASSERT_TRUE(waitUntil([&] { return model.isInterviewMode() != interview; }, 10s));
    EXPECT_EQ(acted, (QList<quint32>{4, 2})) << "plain letters acted as hot keys";
    EXPECT_FALSE(model.isPanicked());
    EXPECT_TRUE(X11Session::isViewable(overlay->winId()));
}

} // namespace
