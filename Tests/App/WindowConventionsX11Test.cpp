#include "AppModel.h"
#include "ColourContrast.h"
#include "JDHistoryView.h"
#include "JDImportView.h"
#include "MeetingHistoryView.h"
#include "OnboardingView.h"
#include "OverlayView.h"
#include "OverlayViewModel.h"
#include "OverlayWindow.h"
#include "QuestionPredictionView.h"
#include "SecondaryWindow.h"
#include "SettingsWindow.h"
#include "ShellCommands.h"
#include "ShellMenuBuilder.h"
#include "ShellX11Fixture.h"
#include "TestEnvironment.h"
#include "UpdateWindow.h"
#include "UserDefaults.h"
#include "X11Session.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace std::chrono_literals;
using TestEnvironment::waitUntil;

namespace {

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return result;
}

// A desktop panel: a dock window whose struts keep the right and bottom of
// the screen for itself, so the window manager's free area (its work area)
// is the screen less them, as a panel's is.
class Panel
{
public:
    Panel(int right, int bottom)
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        const int width = screen->width_in_pixels;
        const int height = screen->height_in_pixels;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, int16_t(height - bottom),
                          uint16_t(width), uint16_t(bottom), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0,
                          nullptr);
        const xcb_atom_t dock = atom(m_connection, "_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, atom(m_connection, "_NET_WM_WINDOW_TYPE"),
                            XCB_ATOM_ATOM, 32, 1, &dock);
        const uint32_t strut[12] = {0, uint32_t(right), 0, uint32_t(bottom), 0, 0, 0, uint32_t(height - 1), 0, 0,
                                    0, uint32_t(width - 1)};
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, atom(m_connection, "_NET_WM_STRUT_PARTIAL"),
                            XCB_ATOM_CARDINAL, 32, 12, strut);
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, atom(m_connection, "_NET_WM_STRUT"),
                            XCB_ATOM_CARDINAL, 32, 4, strut);
        xcb_map_window(m_connection, m_window);
        xcb_flush(m_connection);
    }
    ~Panel()
    {
        if (m_window)
            xcb_destroy_window(m_connection, m_window);
        xcb_flush(m_connection);
        xcb_disconnect(m_connection);
    }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_window = 0;
};

class WindowConventionsX11 : public ShellX11Fixture
{
protected:
    struct Opener
    {
        const char *name;
        QString title;
        std::function<void()> open;
    };

    // Every secondary window of the app, opened as the user opens it where the
    // shell offers a way, else built as its opener builds it.
    QList<Opener> openers(AppDelegate &app)
    {
        auto *overlay = qobject_cast<OverlayView *>(app.overlayWindow()->contentWidget());
        QList<Opener> result{
            {"settings", QStringLiteral("Kelvrin Settings"), [&app] { app.commands().openSettings(); }},
            {"meeting history", QStringLiteral("Meeting History"),
             [overlay] { overlay->viewModel().setShowMeetingHistory(true); }},
            {"job description", QStringLiteral("Import Job Description"),
             [overlay] { overlay->viewModel().setShowJDImport(true); }},
            {"welcome", QStringLiteral("Welcome to Kelvrin"), [overlay] { overlay->viewModel().setShowOnboarding(true); }},
            {"jd history", QStringLiteral("JD History"),
             [this, &app] { own(new JDHistoryView(&app.model(), &app.database())); }},
            {"interview preparation", QStringLiteral("Interview Preparation"),
             [this] { own(new QuestionPredictionView({}, std::nullopt, {})); }},
            {"software update", QStringLiteral("Software Update"),
             [this] {
                 auto *window = new UpdateWindow;
                 window->showUpToDate(QStringLiteral("1.0"));
                 own(window);
             }},
        };
        return result;
    }

    void own(QWidget *window)
    {
        window->setAttribute(Qt::WA_DeleteOnClose);
        m_owned.append(window);
        window->show();
    }

    QWidget *openAndActivate(const Opener &opener)
    {
        opener.open();
        QWidget *window = nullptr;
        if (!waitUntil([&] { return (window = X11Session::shownWindow(opener.title)) != nullptr; }))
            return nullptr;
        if (!QTest::qWaitForWindowExposed(window, TestEnvironment::windowExposeTimeoutMs) || !X11Session::activate(window))
            return nullptr;
        return window;
    }

    void TearDown() override
    {
        for (const QPointer<QWidget> &window : std::as_const(m_owned))
            delete window.data();
        ShellX11Fixture::TearDown();
    }

    QList<QPointer<QWidget>> m_owned;
};

} // namespace

// Every secondary window closes on Escape, and Return presses its default
// button where it has one, whatever has the focus but a text editor.
TEST_F(WindowConventionsX11, EscapeClosesEveryWindowAndReturnPressesItsDefaultButton)
{
    AppDelegate &app = makeApp();
    app.launch();
    for (const Opener &opener : openers(app)) {
        SCOPED_TRACE(opener.name);
        // A window that deletes itself once closed may be gone before the wait looks.
        const QPointer<QWidget> window = openAndActivate(opener);
        ASSERT_FALSE(window.isNull());
        X11Session::key(QStringLiteral("Escape"));
        EXPECT_TRUE(waitUntil([&] { return !window || !window->isVisible(); })) << "stays open on Escape";
        if (QWidget *left = X11Session::shownWindow(opener.title))
            left->close();
    }

    // Software Update: Return takes its one choice, the download or the acknowledgement.
    UpdateWindow update;
    QSignalSpy downloads(&update, &UpdateWindow::downloadRequested);
    update.showRelease(QStringLiteral("2.0"), QStringLiteral("1.0"), QStringLiteral("Faster."),
                       QUrl(QStringLiteral("https://example.com/download")));
    update.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&update, TestEnvironment::windowExposeTimeoutMs));
    ASSERT_TRUE(X11Session::activate(&update));
    X11Session::key(QStringLiteral("Return"));
    ASSERT_TRUE(waitUntil([&] { return !update.isVisible(); }));
    EXPECT_EQ(downloads.count(), 1);
    update.showUpToDate(QStringLiteral("2.0"));
    update.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&update, TestEnvironment::windowExposeTimeoutMs));
    ASSERT_TRUE(X11Session::activate(&update));
    X11Session::key(QStringLiteral("KP_Enter"));
    EXPECT_TRUE(waitUntil([&] { return !update.isVisible(); }));
    EXPECT_EQ(downloads.count(), 1);

    // A text editor keeps Return for a new line, and the window stays.
    auto *overlay = qobject_cast<OverlayView *>(app.overlayWindow()->contentWidget());
    overlay->viewModel().setShowJDImport(true);
    QWidget *sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = X11Session::shownWindow(QStringLiteral("Import Job Description"))) != nullptr; }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, TestEnvironment::windowExposeTimeoutMs));
    ASSERT_TRUE(X11Session::activate(sheet));
    auto *editor = sheet->findChild<QPlainTextEdit *>();
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    for (const char *key : {"a", "Return", "b"})
        X11Session::key(QString::fromLatin1(key));
    ASSERT_TRUE(waitUntil([&] { return editor->toPlainText() == QStringLiteral("a\nb"); }))
        << editor->toPlainText().toStdString();
    EXPECT_TRUE(sheet->isVisible());
}

// Settings, Welcome and Interview Preparation open on the control a user acts
// on first (never a bare scroll area, nor "Export"), and every control that
// takes the focus there is named for what it is, as a screen reader reads it
// (a drop-down list by its purpose, not the entry it shows).
TEST_F(WindowConventionsX11, WindowsOpenOnTheirFirstControlAndEveryControlIsNamed)
{
    AppDelegate &app = makeApp();
    app.launch();
    const QList<QPair<QString, QString>> firstControls{
        // Signed in, Settings opens on the microphone (signed out, on the sign-in card's address).
        {QStringLiteral("Kelvrin Settings"), QStringLiteral("Microphone")},
        {QStringLiteral("Welcome to Kelvrin"), QStringLiteral("Get Started")},
        {QStringLiteral("Interview Preparation"), QStringLiteral("Predicted questions and salary guidance")},
    };
    const auto nameOf = [](QWidget *widget) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        return accessible ? accessible->text(QAccessible::Name) : QString();
    };
    for (const Opener &opener : openers(app)) {
        const auto expected = std::find_if(firstControls.cbegin(), firstControls.cend(),
                                           [&](const auto &entry) { return entry.first == opener.title; });
        if (expected == firstControls.cend())
            continue;
        SCOPED_TRACE(opener.name);
        QWidget *window = openAndActivate(opener);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && QApplication::focusWidget()->window() == window; }));
        EXPECT_EQ(nameOf(QApplication::focusWidget()).toStdString(), expected->second.toStdString())
            << "opens on " << QApplication::focusWidget()->metaObject()->className();
        for (QWidget *control : window->findChildren<QWidget *>()) {
            if (control->window() != window || !control->isVisibleTo(window) || !(control->focusPolicy() & Qt::TabFocus))
                continue;
            const QString name = nameOf(control);
            EXPECT_FALSE(name.trimmed().isEmpty())
                << "an unnamed " << control->metaObject()->className() << " " << control->objectName().toStdString();
            if (auto *list = qobject_cast<QComboBox *>(control)) {
                EXPECT_FALSE(!list->currentText().isEmpty() && name == list->currentText())
                    << list->objectName().toStdString() << " named by its entry " << name.toStdString();
            }
        }
        window->close();
    }
}

// On a 1366 x 768 screen with a 40 px panel every window opens whole inside
// the free area, frame and title bar included, at no less than its minimum,
// and every one of them can be resized.
TEST_F(WindowConventionsX11, EveryWindowOpensInsideTheFreeAreaOfASmallScreen)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    const QSize full = screen->geometry().size();
    ASSERT_GE(full.width(), 1366);
    ASSERT_GE(full.height(), 768);
    auto panel = std::make_unique<Panel>(full.width() - 1366, full.height() - 768 + 40);
    ASSERT_TRUE(waitUntil([&] { return screen->availableGeometry() == QRect(0, 0, 1366, 728); }, 10s))
        << "the window manager kept no room for the panel";

    AppDelegate &app = makeApp();
    app.launch();
    for (const Opener &opener : openers(app)) {
        SCOPED_TRACE(opener.name);
        QWidget *window = openAndActivate(opener);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(waitUntil([&] { return screen->availableGeometry().contains(window->frameGeometry()); }))
            << "frame " << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
            << window->frameGeometry().width() << "x" << window->frameGeometry().height();
        EXPECT_NE(window->frameGeometry(), window->geometry()) << "the window manager framed it";
        EXPECT_GE(window->width(), window->minimumWidth());
        EXPECT_GE(window->height(), window->minimumHeight());
        // Resizable: room to shrink below its first size, and to grow.
        const auto *secondary = qobject_cast<SecondaryWindow *>(window);
        EXPECT_NE(secondary, nullptr);
        if (secondary) {
            EXPECT_LT(window->minimumWidth(), secondary->preferredSize().width());
            EXPECT_LT(window->minimumHeight(), secondary->preferredSize().height());
            EXPECT_GT(window->maximumHeight(), secondary->preferredSize().height());
        }
        window->close();
        if (QWidget *left = X11Session::shownWindow(opener.title))
            left->close();
    }
    // The next tests get the whole screen again.
    panel.reset();
    EXPECT_TRUE(waitUntil([&] { return screen->availableGeometry() == screen->geometry(); }, 10s));
}

// The user enlarges Import Job Description: its text boxes take the room,
// and it opens at that size the next time.
TEST_F(WindowConventionsX11, AnEnlargedWindowGrowsItsTextBoxesAndKeepsItsSize)
{
    AppDelegate &app = makeApp();
    app.launch();
    auto *overlay = qobject_cast<OverlayView *>(app.overlayWindow()->contentWidget());
    const auto open = [&]() -> JDImportView * {
        overlay->viewModel().setShowJDImport(true);
        QWidget *window = nullptr;
        if (!waitUntil([&] { return (window = X11Session::shownWindow(QStringLiteral("Import Job Description"))) != nullptr; }))
            return nullptr;
        return QTest::qWaitForWindowExposed(window, TestEnvironment::windowExposeTimeoutMs)
            ? qobject_cast<JDImportView *>(window)
            : nullptr;
    };
    JDImportView *sheet = open();
    ASSERT_NE(sheet, nullptr);
    const QSize first = sheet->size();
    QList<int> heights;
    const QList<QPlainTextEdit *> editors = sheet->findChildren<QPlainTextEdit *>();
    ASSERT_EQ(editors.size(), 4);
    for (QPlainTextEdit *editor : editors)
        heights.append(editor->height());

    const QSize larger(first.width() + 200, first.height() + 300);
    X11Session::run(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), QString::number(sheet->winId()),
                                                QString::number(larger.width()), QString::number(larger.height())});
    ASSERT_TRUE(waitUntil([&] { return sheet->size() == larger; }))
        << "stays " << sheet->width() << "x" << sheet->height();
    // The room beyond the sheet's minimum goes to the text boxes (the job description's most).
    const auto total = [&] {
        int sum = 0;
        for (QPlainTextEdit *editor : editors)
            sum += editor->height();
        return sum;
    };
    int before = 0;
    for (int height : std::as_const(heights))
        before += height;
    EXPECT_TRUE(waitUntil([&] { return total() > before + 60 && editors.at(0)->height() > heights.at(0); }))
        << "the text boxes kept their height: " << before << " -> " << total();

    sheet->close();
    ASSERT_TRUE(waitUntil([&] { return X11Session::shownWindow(QStringLiteral("Import Job Description")) == nullptr; }));
    QTest::qWait(0);
    sheet = open();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->size(), larger);
}

// The keys the app's menu shows work in any window of the app, not only in
// the open menu: Ctrl+, opens Settings from the overlay, and Ctrl+Q quits
// from Settings.
TEST_F(WindowConventionsX11, TheMenusKeysWorkInEveryWindowOfTheApp)
{
    int settingsOpened = 0;
    int quits = 0;
    AppDelegate &app = makeApp([&](AppDelegate::Options &options) {
        options.menuBuilder = [&](AppDelegate &delegate) -> std::unique_ptr<MenuBuilder> {
            ShellMenuBuilder::Commands commands;
            commands.openSettings = [&] {
                ++settingsOpened;
                delegate.commands().openSettings();
            };
            commands.quit = [&] { ++quits; };
            return std::make_unique<ShellMenuBuilder>(delegate.model(), delegate.session(), delegate.audioManager(),
                                                      delegate.transcriptionManager(), delegate.updater(), commands);
        };
    });
    app.launch();
    OverlayWindow *panel = app.overlayWindow();
    app.model().setOverlayMode(OverlayMode::expanded);
    app.model().setIsOverlayVisible(true);
    ASSERT_TRUE(waitUntil([&] { return panel->isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, TestEnvironment::windowExposeTimeoutMs));
    ASSERT_TRUE(X11Session::activate(panel));
    X11Session::key(QStringLiteral("ctrl+comma"));
    ASSERT_TRUE(waitUntil([&] { return settingsOpened == 1; })) << "Ctrl+, on the overlay";
    SettingsWindow *settings = app.commands().settingsWindow();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings, TestEnvironment::windowExposeTimeoutMs));
    ASSERT_TRUE(X11Session::activate(settings));
    X11Session::key(QStringLiteral("ctrl+q"));
    EXPECT_TRUE(waitUntil([&] { return quits == 1; })) << "Ctrl+Q in Settings";
    EXPECT_EQ(settingsOpened, 1);
}

// In a scrolling page the wheel scrolls the page as the pointer passes over
// a list box; the list box takes the wheel only once the user focused it.
TEST_F(WindowConventionsX11, TheWheelScrollsThePageOverAListBoxWithoutTheFocus)
{
    SecondaryWindow window(QStringLiteral("wheelTest"), QSize(320, 240), QSize(200, 160));
    auto *scroll = new QScrollArea(&window);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    auto *field = new QPlainTextEdit(page);
    column->addWidget(field);
    auto *picker = new QComboBox(page);
    picker->addItems({QStringLiteral("Built-in Microphone"), QStringLiteral("Headset"), QStringLiteral("USB")});
    column->addWidget(picker);
    column->addSpacing(900);
    scroll->setWidget(page);
    scroll->setWidgetResizable(true);
    (new QVBoxLayout(&window))->addWidget(scroll);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestEnvironment::windowExposeTimeoutMs));
    ASSERT_TRUE(X11Session::activate(&window));
    field->setFocus();

    const QPoint over = picker->mapToGlobal(picker->rect().center());
    const auto wheelDown = [&] {
        X11Session::run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(over.x()),
                                                    QString::number(over.y()), QStringLiteral("click"), QStringLiteral("5")});
    };
    wheelDown();
    ASSERT_TRUE(waitUntil([&] { return scroll->verticalScrollBar()->value() > 0; })) << "the page did not scroll";
    EXPECT_EQ(picker->currentIndex(), 0) << "the wheel changed the device";
    EXPECT_FALSE(picker->hasFocus());

    // Focused, it is the user's to turn.
    scroll->verticalScrollBar()->setValue(0);
    picker->setFocus();
    ASSERT_TRUE(waitUntil([&] { return picker->hasFocus(); }));
    const QPoint again = picker->mapToGlobal(picker->rect().center());
    X11Session::run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(again.x()),
                                                QString::number(again.y()), QStringLiteral("click"), QStringLiteral("5")});
    EXPECT_TRUE(waitUntil([&] { return picker->currentIndex() == 1; }));
}

// The sign-in buttons stay readable while they wait for a complete address or
// code: their text against their face, as drawn in Settings, reads at 4.5:1.
TEST_F(WindowConventionsX11, DisabledSignInButtonsStayReadable)
{
    AppDelegate &app = makeApp();
    app.launch();
    app.commands().openSettings();
    SettingsWindow *settings = app.commands().settingsWindow();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings, TestEnvironment::windowExposeTimeoutMs));
    int checked = 0;
    for (const char *name : {"sendButton", "logInButton"}) {
        SCOPED_TRACE(name);
        auto *button = settings->findChild<QPushButton *>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr);
        // The code step's button shows only after a code was sent: shown here as it will be.
        button->parentWidget()->show();
        button->setEnabled(false);
        ASSERT_TRUE(waitUntil([&] { return button->isVisible() && button->width() > 40 && button->height() > 16; }));
        const QImage face = settings->grab(QRect(button->mapTo(settings, QPoint(0, 0)), button->size())).toImage();
        // The face without its rounded corners.
        const QImage inner = face.copy(face.rect().adjusted(8, 4, -8, -4));
        const QRgb background = ColourContrast::commonest(inner);
        const QRgb ink = ColourContrast::strongest(inner, background);
        EXPECT_GE(ColourContrast::ratio(ink, background), 4.5)
            << std::hex << "text " << ink << " on " << background;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}
