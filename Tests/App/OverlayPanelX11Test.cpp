#include "Account.h"
#include "AdviceCardView.h"
#include "AdvisoryRender.h"
#include "AppModel.h"
#include "AudioCaptureManager.h"
#include "ExpandedPanelView.h"
#include "IconActionButton.h"
#include "InterimOverlayContent.h"
#include "MarkdownStyle.h"
#include "MarkdownView.h"
#include "OverlayStacking.h"
#include "OverlayView.h"
#include "OverlayViewModel.h"
#include "OverlayWindow.h"
#include "SessionControl.h"
#include "ShellCommands.h"
#include "ShellX11Fixture.h"
#include "TestEnvironment.h"
#include "UnsupportedCaptureExclusion.h"
#include "UserDefaults.h"
#include "X11Session.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QPointer>
#include <QTest>
#include <QTextCursor>
#include <QToolTip>
#include <QUuid>
#include <QVBoxLayout>

#include <functional>

using namespace std::chrono_literals;
using TestEnvironment::runTask;
using TestEnvironment::waitUntil;

namespace {

class PressCounter : public QObject
{
public:
    int presses = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        return false;
    }
};

// The keys pressed on the widget it watches.
class KeyRecorder : public QObject
{
public:
    QList<int> pressed;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            pressed.append(static_cast<QKeyEvent *>(event)->key());
        return false;
    }
};

class OverlayPanelX11 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString reason;
        if (!m_session.start(&reason))
            GTEST_SKIP() << reason.toStdString();
        m_defaults = std::make_unique<UserDefaults>(TestEnvironment::tempRoot() + QStringLiteral("/panel-")
                                                    + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".ini"));
    }

    std::unique_ptr<OverlayWindow> makePanel(OverlayMode mode = OverlayMode::pill)
    {
        auto *content = new QLabel(QStringLiteral("content"));
        return std::make_unique<OverlayWindow>(content, mode, m_exclusion, *m_defaults);
    }

    static bool activate(QWidget *window) { return X11Session::activate(window); }

    X11Session m_session;
    UnsupportedCaptureExclusion m_exclusion;
    std::unique_ptr<UserDefaults> m_defaults;
};

QRect available()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

} // namespace

TEST_F(OverlayPanelX11, ShowsOnTopOnEveryDesktopOutOfTheTaskBarWithoutTakingTheFocus)
{
    QWidget call;
    call.setWindowTitle(QStringLiteral("Call"));
    call.resize(400, 300);
    call.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&call, TestEnvironment::windowExposeTimeoutMs));
    ASSERT_TRUE(activate(&call));

    auto panel = makePanel();
    const int excludedBefore = m_exclusion.requestCount();
    panel->orderFrontRegardless();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get(), TestEnvironment::windowExposeTimeoutMs));
    EXPECT_GT(m_exclusion.requestCount(), excludedBefore) << "excluded again at every show";
    EXPECT_FALSE(m_exclusion.isSupported());

    const WId id = panel->winId();
    ASSERT_TRUE(waitUntil([&] { return X11Session::xprop(id, QStringLiteral("_NET_WM_STATE")).contains("_NET_WM_STATE_ABOVE"); }));
    const QString state = X11Session::xprop(id, QStringLiteral("_NET_WM_STATE"));
    // Sticky shows as the all-desktops number: window managers report it there.
    for (const char *expected : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
        EXPECT_TRUE(state.contains(QLatin1String(expected))) << expected << " in " << state.toStdString();
    EXPECT_TRUE(X11Session::xprop(id, QStringLiteral("_NET_WM_DESKTOP")).contains(QStringLiteral("4294967295")));
    EXPECT_TRUE(X11Session::xprop(id, QStringLiteral("_NET_WM_WINDOW_TYPE")).contains(QStringLiteral("UTILITY")));

    // The panel never takes the keyboard from the call (windows of other
    // test processes on the display may, so only the panel is checked).
    QTest::qWait(300);
    EXPECT_NE(QApplication::activeWindow(), panel.get());
    EXPECT_NE(X11Session::activeWindow(), panel->winId());

    // Unplaced: centred on the work area under the mouse, 60 above its bottom.
    const QRect work = available();
    EXPECT_EQ(panel->geometry().bottom() + 1, work.bottom() + 1 - 60);
    EXPECT_NEAR(panel->geometry().center().x(), work.center().x(), 1);
    EXPECT_FALSE(panel->hasUserPlacedFrame());

    // Hidden and shown again: the hints are still there.
    panel->orderOut();
    ASSERT_TRUE(waitUntil([&] { return !panel->isVisible(); }));
    panel->orderFrontRegardless();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get(), TestEnvironment::windowExposeTimeoutMs));
    ASSERT_TRUE(waitUntil([&] { return X11Session::xprop(id, QStringLiteral("_NET_WM_STATE")).contains("SKIP_TASKBAR"); }));
    EXPECT_TRUE(X11Session::xprop(id, QStringLiteral("_NET_WM_DESKTOP")).contains(QStringLiteral("4294967295")));
}

TEST_F(OverlayPanelX11, ExpandingAndCollapsingKeepsTheTopEdgeAndReturnsThePillExactly)
{
    auto panel = makePanel(OverlayMode::pill);
    panel->orderFrontRegardless();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get(), TestEnvironment::windowExposeTimeoutMs));
    const QRect pill = panel->geometry();
    EXPECT_EQ(pill.size(), QSize(420, 64));

    panel->setMode(OverlayMode::expanded, true);
    const QRect expanded = panel->geometry();
    EXPECT_EQ(expanded.size(), QSize(700, 440));
    // A pill near the bottom cannot hang its panel down: it is pushed up only as far as needed.
    EXPECT_EQ(expanded.bottom(), available().bottom());
    EXPECT_EQ(expanded.center().x(), pill.center().x());

    panel->setMode(OverlayMode::pill, true);
    EXPECT_EQ(panel->geometry(), pill);
    EXPECT_FALSE(panel->hasUserPlacedFrame());
    QTest::qWait(700);
    EXPECT_FALSE(m_defaults->contains(OverlayWindow::expandedFrameKey())) << "the panel's own moves are not saved";
}

// An unplaced panel keeps the place it first showed at: collapsed, hidden
// and shown again, the pill is where it was collapsed, and the panel opens
// again where it was.
TEST_F(OverlayPanelX11, AnUnplacedPanelStaysWhereItWasThroughCollapseHideAndShow)
{
    auto panel = makePanel(OverlayMode::expanded);
    panel->orderFrontRegardless();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get(), TestEnvironment::windowExposeTimeoutMs));
    const QRect expanded = panel->geometry();
    panel->setMode(OverlayMode::pill, true);
    const QRect pill = panel->geometry();
    ASSERT_EQ(pill.top(), expanded.top());

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        panel->orderOut();
        ASSERT_TRUE(waitUntil([&] { return !X11Session::isViewable(panel->winId()); }));
        panel->orderFrontRegardless();
        ASSERT_TRUE(waitUntil([&] { return X11Session::isViewable(panel->winId()); }));
        ASSERT_TRUE(waitUntil([&] { return !panel->isSettlingOwnFrame(); }));
        EXPECT_EQ(panel->geometry(), pill);
    }
    panel->setMode(OverlayMode::expanded, true);
    EXPECT_EQ(panel->geometry(), expanded);
    EXPECT_FALSE(panel->hasUserPlacedFrame());
}

TEST_F(OverlayPanelX11, SavedFramesAreRestoredClampedOrIgnored)
{
    const int screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
    struct Case
    {
        QString stored;
        bool placed;
        QSize expandedSize;
    };
    const Case cases[] = {
        {QStringLiteral("{{100, 120}, {900, 500}}"), true, QSize(900, 500)},
        {QStringLiteral("{{0, 0}, {2000, 200}}"), true, QSize(std::min(1600, screenWidth), 300)},
        {QStringLiteral("{{0, 0}, {0, 500}}"), false, QSize(700, 440)},
        {QStringLiteral("{{nan, 0}, {700, 440}}"), false, QSize(700, 440)},
        {QStringLiteral("{{5000000, 0}, {700, 440}}"), false, QSize(700, 440)},
        {QStringLiteral("not a frame"), false, QSize(700, 440)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        m_defaults->setValue(OverlayWindow::expandedFrameKey(), c.stored);
        auto panel = makePanel(OverlayMode::expanded);
        EXPECT_EQ(panel->hasUserPlacedFrame(), c.placed);
        EXPECT_EQ(panel->expandedSize().toSize(), c.expandedSize);
        EXPECT_TRUE(available().contains(panel->geometry())) << "kept on screen";
    }

    // The legacy frame is taken over once and written in the new form.
    m_defaults->remove(OverlayWindow::expandedFrameKey());
    m_defaults->setValue(OverlayWindow::legacyFrameKey(), QStringLiteral("100 120 800 480 0 0 1600 1000"));
    auto panel = makePanel(OverlayMode::expanded);
    EXPECT_TRUE(panel->hasUserPlacedFrame());
    EXPECT_EQ(m_defaults->string(OverlayWindow::expandedFrameKey()),
              OverlayGeometry::toText(QRectF(panel->geometry())));
}

TEST_F(OverlayPanelX11, AMoveByTheWindowSystemIsSavedAfterItsDelayOrAtAHideButNotWhenTheAppQuitsFirst)
{
    auto panel = makePanel(OverlayMode::pill);
    panel->orderFrontRegardless();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get(), TestEnvironment::windowExposeTimeoutMs));
    const QString id = QString::number(panel->winId());
    ASSERT_TRUE(waitUntil([&] { return !panel->isSettlingOwnFrame(); }));

    X11Session::run(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), id, QStringLiteral("300"), QStringLiteral("200")});
    ASSERT_TRUE(waitUntil([&] { return panel->geometry().topLeft() == QPoint(300, 200); }));
    EXPECT_TRUE(panel->hasUserPlacedFrame());
    EXPECT_TRUE(panel->hasPendingSave());
    EXPECT_FALSE(m_defaults->contains(OverlayWindow::expandedFrameKey())) << "not before 500 ms";
    ASSERT_TRUE(waitUntil([&] { return m_defaults->contains(OverlayWindow::expandedFrameKey()); }));
    // A pill saves the frame it would have expanded: 700 x 440 hanging from its top centre.
    const auto saved = OverlayGeometry::fromText(*m_defaults->string(OverlayWindow::expandedFrameKey()));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->size().toSize(), QSize(700, 440));
    EXPECT_EQ(saved->toRect().top(), 200);
    EXPECT_EQ(saved->toRect().center().x(), panel->geometry().center().x());

    // Moved and hidden within 500 ms (Escape, the hot key, a panic): saved as it hides.
    m_defaults->remove(OverlayWindow::expandedFrameKey());
    X11Session::run(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), id, QStringLiteral("320"), QStringLiteral("220")});
    ASSERT_TRUE(waitUntil([&] { return panel->hasPendingSave(); }));
    ASSERT_EQ(panel->geometry().topLeft(), QPoint(320, 220));
    panel->orderOut();
    EXPECT_FALSE(panel->hasPendingSave());
    const auto hiddenAt = OverlayGeometry::fromText(m_defaults->string(OverlayWindow::expandedFrameKey()).value_or(QString()));
    ASSERT_TRUE(hiddenAt) << "not saved when the panel hid";
    EXPECT_EQ(hiddenAt->toRect().top(), 220);
    EXPECT_EQ(hiddenAt->toRect().center().x(), panel->geometry().center().x());
    panel->orderFrontRegardless();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get(), TestEnvironment::windowExposeTimeoutMs));
    ASSERT_TRUE(waitUntil([&] { return !panel->isSettlingOwnFrame(); }));

    // Moved and gone within 500 ms: the move is not saved.
    m_defaults->remove(OverlayWindow::expandedFrameKey());
    X11Session::run(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), id, QStringLiteral("350"), QStringLiteral("250")});
    ASSERT_TRUE(waitUntil([&] { return panel->hasPendingSave(); }));
    panel.reset();
    QTest::qWait(700);
    EXPECT_FALSE(m_defaults->contains(OverlayWindow::expandedFrameKey()));
}

// A click on the panel's background leaves it where it is, also once the
// pointer moves on; pressing and dragging moves it through the window manager.
TEST_F(OverlayPanelX11, AClickLeavesThePanelInPlaceAndADragMovesIt)
{
    auto panel = makePanel(OverlayMode::expanded);
    panel->orderFrontRegardless();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get(), TestEnvironment::windowExposeTimeoutMs));
    ASSERT_TRUE(waitUntil([&] { return !panel->isSettlingOwnFrame(); }));
    const QRect before = panel->geometry();
    const QPoint centre = before.center();
    const auto xdotool = [](const QStringList &arguments) { X11Session::run(QStringLiteral("xdotool"), arguments); };

    PressCounter counter;
    panel->installEventFilter(&counter);
    xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
             QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(waitUntil([&] { return counter.presses > 0; }));
    xdotool({QStringLiteral("mousemove"), QString::number(centre.x() - 200), QString::number(centre.y() - 150)});
    xdotool({QStringLiteral("mousemove"), QString::number(centre.x() - 250), QString::number(centre.y() - 180)});
    QTest::qWait(300);
    EXPECT_EQ(panel->geometry(), before) << "a click must not leave the panel following the pointer";

    xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
             QStringLiteral("mousedown"), QStringLiteral("1")});
    ASSERT_TRUE(waitUntil([&] { return counter.presses > 1; }));
    // Step by step with the button held until the window manager has the move.
    for (int step = 0; step < 40 && panel->geometry().topLeft() == before.topLeft(); ++step) {
        xdotool({QStringLiteral("mousemove_relative"), QStringLiteral("--"), QStringLiteral("5"), QStringLiteral("4")});
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    xdotool({QStringLiteral("mousemove_relative"), QStringLiteral("--"), QStringLiteral("40"), QStringLiteral("30")});
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    ASSERT_TRUE(waitUntil([&] { return panel->geometry().topLeft() != before.topLeft(); }));
    EXPECT_EQ(panel->geometry().size(), before.size());
    EXPECT_GT(panel->geometry().x(), before.x());
    EXPECT_GT(panel->geometry().y(), before.y());
}

// The window is opaque: its shape follows the rounded face, so its corners
// are not painted and take no click, while the grip margin along the edges
// still belongs to the panel. Checked for both faces.
TEST_F(OverlayPanelX11, ItsShapeFollowsTheRoundedFaceInBothModes)
{
    auto panel = makePanel(OverlayMode::expanded);
    PressCounter counter;
    panel->installEventFilter(&counter);
    panel->orderFrontRegardless();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get(), TestEnvironment::windowExposeTimeoutMs));
    const auto clickAt = [&](const QPoint &point) {
        X11Session::run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(point.x()),
                                                    QString::number(point.y()), QStringLiteral("click"), QStringLiteral("1")});
    };
    for (const OverlayMode mode : {OverlayMode::expanded, OverlayMode::pill}) {
        SCOPED_TRACE(mode == OverlayMode::pill ? "pill" : "expanded");
        panel->setMode(mode, false);
        ASSERT_TRUE(waitUntil([&] { return !panel->isSettlingOwnFrame(); }));
        const QRect frame = panel->geometry();
        const QRegion shape = panel->windowHandle()->mask();
        EXPECT_FALSE(shape.contains(QPoint(1, 1)));
        EXPECT_TRUE(shape.contains(panel->rect().center()));

        int before = counter.presses;
        clickAt(frame.topLeft() + QPoint(1, 1));
        clickAt(frame.bottomRight() - QPoint(1, 1));
        // The edge's middle, inside the grip margin: this one must arrive.
        clickAt(QPoint(frame.center().x(), frame.top() + 2));
        ASSERT_TRUE(waitUntil([&] { return counter.presses > before; }));
        EXPECT_EQ(counter.presses, before + 1) << "a corner outside the face took a click";
    }
}

// Small repaints inside the margin skip the outline; what they draw must
// still match the whole drawing, in both faces.
TEST_F(OverlayPanelX11, PartialRepaintsOfTheBackdropMatchItsWholeDrawing)
{
    auto panel = makePanel(OverlayMode::expanded);
    panel->orderFrontRegardless();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get(), TestEnvironment::windowExposeTimeoutMs));
    for (const OverlayMode mode : {OverlayMode::expanded, OverlayMode::pill}) {
        SCOPED_TRACE(mode == OverlayMode::pill ? "pill" : "expanded");
        panel->setMode(mode, false);
        ASSERT_TRUE(waitUntil([&] { return !panel->isSettlingOwnFrame(); }));
        QCoreApplication::processEvents();
        const auto draw = [&](const QRegion &region) {
            QImage image(panel->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::magenta);
            // The window's own painting only, without its content.
            panel->render(&image, region.boundingRect().topLeft(), region, {});
            return image;
        };
        const QImage whole = draw(QRegion(panel->rect()));
        const int w = panel->width();
        const int h = panel->height();
        const QList<QRect> parts = {QRect(40, 8, 30, 16), QRect(w / 2, h / 2 - 6, 24, 12), QRect(0, 0, 24, 24),
                                    QRect(w - 20, h - 20, 20, 20), QRect(10, 1, w - 20, 10)};
        for (const QRect &part : parts) {
            const QImage partial = draw(QRegion(part));
            for (int y = part.top(); y <= part.bottom(); ++y) {
                for (int x = part.left(); x <= part.right(); ++x)
                    ASSERT_EQ(partial.pixel(x, y), whole.pixel(x, y)) << "at " << x << "," << y;
            }
        }
    }
}

TEST_F(OverlayPanelX11, ClickThroughLetsTheMousePassWhileOn)
{
    auto panel = makePanel(OverlayMode::expanded);
    PressCounter counter;
    panel->installEventFilter(&counter);
    panel->contentWidget()->installEventFilter(&counter);
    panel->orderFrontRegardless();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get(), TestEnvironment::windowExposeTimeoutMs));
    ASSERT_TRUE(waitUntil([&] { return !panel->isSettlingOwnFrame(); }));
    const QPoint centre = panel->geometry().center();
    const auto click = [&] {
        X11Session::run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(centre.x()),
                                                    QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("1")});
    };
    click();
    ASSERT_TRUE(waitUntil([&] { return counter.presses > 0; }));

    panel->setClickThrough(true);
    EXPECT_TRUE(panel->isVisible()) << "switched live, never hidden";
    const int before = counter.presses;
    QTest::qWait(100);
    click();
    QTest::qWait(300);
    EXPECT_EQ(counter.presses, before);

    panel->setClickThrough(false);
    QTest::qWait(100);
    click();
    ASSERT_TRUE(waitUntil([&] { return counter.presses > before; }));
}

TEST_F(OverlayPanelX11, ClickThroughHoldsAcrossHideAndShow)
{
    auto panel = makePanel(OverlayMode::pill);
    panel->setClickThrough(true);
    panel->orderFrontRegardless();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get(), TestEnvironment::windowExposeTimeoutMs));
    const QPoint inside = panel->geometry().center();

    // A window under the panel tells where a click lands: there when the
    // mouse passes, nowhere when the panel or its window-manager frame takes it.
    QWidget below;
    below.setWindowTitle(QStringLiteral("Below"));
    below.setGeometry(panel->geometry().adjusted(-40, -40, 40, 40));
    PressCounter landed;
    below.installEventFilter(&landed);
    below.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&below, TestEnvironment::windowExposeTimeoutMs));
    ASSERT_TRUE(waitUntil([&] { return below.geometry().contains(inside); }));
    panel->raise();

    const auto middleClick = [&] {
        X11Session::run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(inside.x()),
                                                    QString::number(inside.y()), QStringLiteral("click"), QStringLiteral("2")});
    };
    const auto clickLandsBelow = [&] {
        const int before = landed.presses;
        return waitUntil([&] {
            middleClick();
            return landed.presses > before;
        });
    };
    ASSERT_TRUE(clickLandsBelow()) << "click-through on from the first show";

    // Hidden and shown again, as the hot key and a panic hide do.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        panel->orderOut();
        ASSERT_TRUE(waitUntil([&] { return !panel->isVisible(); }));
        panel->orderFrontRegardless();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get(), TestEnvironment::windowExposeTimeoutMs));
        EXPECT_TRUE(panel->isClickThrough());
        EXPECT_TRUE(clickLandsBelow()) << "click-through holds across hide and show";
    }

    // Off after a show: the panel takes the click again.
    panel->setClickThrough(false);
    PressCounter onPanel;
    panel->contentWidget()->installEventFilter(&onPanel);
    ASSERT_TRUE(waitUntil([&] {
        middleClick();
        return onPanel.presses > 0;
    }));
}

TEST_F(OverlayPanelX11, TheAppsAlertStaysAboveThePanelAndItsButtonsTakeTheClick)
{
    auto panel = makePanel(OverlayMode::expanded);
    OverlayStacking stacking(panel.get());
    panel->orderFrontRegardless();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get(), TestEnvironment::windowExposeTimeoutMs));

    // An alert opened over the panel, as the relaunch question is.
    QMessageBox alert(QMessageBox::Warning, QStringLiteral("Kelvrin"), QStringLiteral("Relaunch Kelvrin now?"));
    alert.setInformativeText(QStringLiteral("You're in a live session."));
    QAbstractButton *cancel = alert.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    int cancelled = 0;
    QObject::connect(&alert, &QMessageBox::buttonClicked, [&](QAbstractButton *button) { cancelled += button == cancel; });
    alert.adjustSize();
    alert.move(panel->geometry().center() - QPoint(alert.width() / 2, alert.height() / 2));
    alert.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&alert, TestEnvironment::windowExposeTimeoutMs));
    ASSERT_TRUE(waitUntil([&] { return panel->geometry().intersects(alert.geometry()); }))
        << "the window manager placed the alert clear of the panel; nothing to check";

    const auto stackedAbove = [&] {
        // Bottom to top; both windows are listed by the ids of their clients.
        const QString stacking = X11Session::run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")})
                                     .value_or(QString());
        const auto indexOf = [&](WId id) { return stacking.indexOf(QStringLiteral("0x%1").arg(quint64(id), 0, 16)); };
        const qsizetype panelAt = indexOf(panel->winId());
        const qsizetype alertAt = indexOf(alert.winId());
        return panelAt >= 0 && alertAt > panelAt;
    };
    EXPECT_TRUE(waitUntil(stackedAbove)) << "the alert is stacked over the panel";

    // The panel shown again (its hot key) still stays under the app's alert.
    panel->orderOut();
    ASSERT_TRUE(waitUntil([&] { return !panel->isVisible(); }));
    panel->orderFrontRegardless();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get(), TestEnvironment::windowExposeTimeoutMs));
    QTest::qWait(200);
    EXPECT_TRUE(waitUntil(stackedAbove)) << "still over the panel after it is shown again";

    // The button takes a real click where it shows.
    const QPoint button = cancel->mapToGlobal(cancel->rect().center());
    X11Session::run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(button.x()),
                                                QString::number(button.y()), QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(waitUntil([&] { return cancelled == 1; })) << "the alert's button is not covered by the panel";
    EXPECT_TRUE(X11Session::xprop(panel->winId(), QStringLiteral("_NET_WM_STATE")).contains(QStringLiteral("_NET_WM_STATE_ABOVE")))
        << "the panel stays on top of other applications";
}

// Escape is the panel's key only while the panel is the active window:
// another window of the app does what it does with it (a dialog closes) and
// never hands it to the panel, and a menu open over the panel closes on it.
TEST_F(OverlayPanelX11, EscapeActsOnThePanelOnlyWhileThePanelIsActive)
{
    auto panel = makePanel(OverlayMode::expanded);
    int escapes = 0;
    panel->onEscape = [&] { ++escapes; };
    panel->orderFrontRegardless();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get(), TestEnvironment::windowExposeTimeoutMs));

    // Another window of the app, with a text field focused: the key is its own.
    QWidget other;
    auto *field = new QLineEdit(&other);
    KeyRecorder onField;
    field->installEventFilter(&onField);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other, TestEnvironment::windowExposeTimeoutMs));
    ASSERT_TRUE(activate(&other));
    field->setFocus();
    X11Session::key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitUntil([&] { return onField.pressed.contains(Qt::Key_Escape); }));
    EXPECT_EQ(escapes, 0);

    QDialog dialog(&other);
    dialog.open(); // modal, without a nested loop
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, TestEnvironment::windowExposeTimeoutMs));
    ASSERT_TRUE(activate(&dialog));
    X11Session::key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitUntil([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(escapes, 0);

    // The panel itself, once active.
    ASSERT_TRUE(activate(panel.get()));
    X11Session::key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitUntil([&] { return escapes == 1; }));

    // A context menu open on the panel closes, and the panel stays as it was.
    QMenu menu;
    menu.addAction(QStringLiteral("Toggle Overlay"));
    menu.popup(panel->geometry().center());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu, TestEnvironment::windowExposeTimeoutMs));
    X11Session::key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitUntil([&] { return !menu.isVisible(); }));
    EXPECT_EQ(escapes, 1);
}

// The advice headline is selectable text: a click gives it the focus, and
// Ctrl+C then copies the words selected in it, not the whole answer. With
// nothing selected the key stays the panel's copy of the advice.
TEST_F(OverlayPanelX11, CtrlCWithWordsSelectedInTheHeadlineCopiesThoseWords)
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    auto *headline = new QLabel(QStringLiteral("Lead with the risk."), content);
    headline->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(headline);
    layout->addWidget(new QLineEdit(content));
    OverlayWindow panel(content, OverlayMode::expanded, m_exclusion, *m_defaults);
    int copies = 0;
    panel.onCopyAdvisory = [&copies] {
        ++copies;
        QGuiApplication::clipboard()->setText(QStringLiteral("the whole answer"));
        return true;
    };
    panel.orderFrontRegardless();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, TestEnvironment::windowExposeTimeoutMs));
    ASSERT_TRUE(activate(&panel));

    // A double click on the first word selects it and gives the headline the focus.
    const QPoint word = headline->mapToGlobal(QPoint(headline->fontMetrics().horizontalAdvance(QStringLiteral("Le")),
                                                     headline->height() / 2));
    X11Session::run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(word.x()),
                                                QString::number(word.y()), QStringLiteral("click"),
                                                QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("1")});
    ASSERT_TRUE(waitUntil([&] { return headline->selectedText() == QStringLiteral("Lead"); }))
        << headline->selectedText().toStdString();
    ASSERT_EQ(QApplication::focusWidget(), headline);

    struct Case {
        const char *name;
        bool selected;
        QString expected;
        int copies;
    };
    const Case cases[] = {{"a word selected", true, QStringLiteral("Lead"), 0},
                          {"nothing selected", false, QStringLiteral("the whole answer"), 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.selected)
            headline->setSelection(0, 0);
        ASSERT_EQ(headline->hasSelectedText(), c.selected);
        X11Session::setClipboard(QStringLiteral("before"));
        ASSERT_TRUE(waitUntil([] { return X11Session::clipboard() == QStringLiteral("before"); }));
        X11Session::key(QStringLiteral("ctrl+c"));
        ASSERT_TRUE(waitUntil([] { return X11Session::clipboard() != QStringLiteral("before"); }));
        EXPECT_EQ(X11Session::clipboard().toStdString(), c.expected.toStdString());
        EXPECT_EQ(copies, c.copies);
    }
}

// A click on the answer gives the read-only document the focus without
// selecting anything: Ctrl+C then copies the whole answer, as it does
// elsewhere on the panel. Words selected in it copy as themselves, and a
// field the user types in keeps the key.
TEST_F(OverlayPanelX11, CtrlCAfterAClickOnTheAnswerCopiesTheAnswer)
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    auto *document = new MarkdownView(MarkdownStyle::document(), content);
    document->setMarkdown(QStringLiteral("Lead with the risk, then the plan."));
    layout->addWidget(document, 1);
    auto *field = new QLineEdit(content);
    layout->addWidget(field);
    OverlayWindow panel(content, OverlayMode::expanded, m_exclusion, *m_defaults);
    int copies = 0;
    panel.onCopyAdvisory = [&copies] {
        ++copies;
        QGuiApplication::clipboard()->setText(QStringLiteral("the whole answer"));
        return true;
    };
    panel.orderFrontRegardless();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, TestEnvironment::windowExposeTimeoutMs));
    ASSERT_TRUE(activate(&panel));

    const auto clickAt = [](QWidget *widget, QPoint point, int clicks) {
        const QPoint global = widget->mapToGlobal(point);
        X11Session::run(QStringLiteral("xdotool"),
                        {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                         QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(clicks), QStringLiteral("1")});
    };
    const QPoint firstWord(document->fontMetrics().horizontalAdvance(QStringLiteral("Le")),
                           document->fontMetrics().height() / 2);
    // Where the document lays out the fourth word, in the viewport's coordinates.
    const QPoint fourthWord = [&] {
        QTextCursor cursor(document->document());
        cursor.setPosition(int(document->document()->toPlainText().indexOf(QStringLiteral("risk"))) + 2);
        return document->cursorRect(cursor).center();
    }();
    struct Case
    {
        const char *name;
        std::function<void()> act;
        QWidget *focus;
        QString expected;
        int copies;
    };
    const Case cases[] = {
        {"a click on the answer", [&] { clickAt(document->viewport(), firstWord, 1); }, document,
         QStringLiteral("the whole answer"), 1},
        // Another word than the one just clicked: a double click there is
        // never taken for the third click of the one before.
        {"a word selected in it", [&] { clickAt(document->viewport(), fourthWord, 2); }, document, QStringLiteral("risk"), 1},
        {"the question field, empty", [&] { clickAt(field, field->rect().center(), 1); }, field, QStringLiteral("before"), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == c.focus; }));
        if (c.focus == document && c.expected != QStringLiteral("the whole answer")) {
            ASSERT_TRUE(waitUntil([&] { return document->textCursor().selectedText() == c.expected; }))
                << document->textCursor().selectedText().toStdString();
        } else if (c.focus == document) {
            ASSERT_TRUE(waitUntil([&] { return !document->textCursor().hasSelection(); }));
        }
        X11Session::setClipboard(QStringLiteral("before"));
        ASSERT_TRUE(waitUntil([] { return X11Session::clipboard() == QStringLiteral("before"); }));
        X11Session::key(QStringLiteral("ctrl+c"));
        if (c.expected == QStringLiteral("before")) {
            // A key that does nothing gives nothing to wait for: the next
            // key typed arrives after it.
            X11Session::key(QStringLiteral("x"));
            ASSERT_TRUE(waitUntil([&] { return field->text() == QStringLiteral("x"); }));
        } else {
            ASSERT_TRUE(waitUntil([] { return X11Session::clipboard() != QStringLiteral("before"); }));
        }
        EXPECT_EQ(X11Session::clipboard().toStdString(), c.expected.toStdString());
        EXPECT_EQ(copies, c.copies);
    }
}

// The advice headline shows a word wider than the card broken into lines,
// and a long headline shortened with "…": those breaks and that ellipsis are
// the card's own, so the headline's words leave it whole: by Ctrl+C, its
// menu's Copy and the X11 selection.
TEST_F(OverlayPanelX11, TheHeadlinesWordsLeaveItAsTheyAreWrittenNotAsTheyAreBroken)
{
    const QString hash = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"
                                        "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")
                             .left(120);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    auto *card = new AdviceCardView(content);
    layout->addWidget(card, 1);
    OverlayWindow panel(content, OverlayMode::expanded, m_exclusion, *m_defaults);
    panel.onCopyAdvisory = [] { return false; };
    panel.orderFrontRegardless();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, TestEnvironment::windowExposeTimeoutMs));
    ASSERT_TRUE(activate(&panel));
    auto *headline = card->findChild<QLabel *>(QStringLiteral("cardHeadline"));
    ASSERT_NE(headline, nullptr);

    struct Case
    {
        const char *name;
        QString text;
        bool shortened;
    };
    const Case cases[] = {
        {"a hash wider than the card", QStringLiteral("Use ") + hash + QStringLiteral(" as the key."), false},
        {"shortened to three lines",
         QStringLiteral("Use ") + hash + hash.left(40)
             + QStringLiteral(" as the key, then say in one sentence why the pipeline that runs every day made it."),
         true},
    };
    const auto at = [&](QWidget *widget, QPoint point) {
        const QPoint global = widget->mapToGlobal(point);
        return QStringList{QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())};
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AdviceCardView::Content shown;
        shown.slot = {c.text, HeadlineSlot::Kind::sayThis};
        shown.accent = QColor(100, 200, 255);
        card->setContent(shown);
        ASSERT_TRUE(waitUntil([&] { return headline->text().contains(QChar::LineSeparator); }))
            << "the fixture breaks the hash: " << headline->text().toStdString();
        if (c.shortened) {
            ASSERT_TRUE(headline->text().endsWith(QChar(0x2026))) << headline->text().toStdString();
        }
        headline->setSelection(0, 0);

        // A triple click selects the whole headline, which becomes the X11 selection.
        X11Session::setClipboard(QStringLiteral("before"));
        ASSERT_TRUE(waitUntil([] { return X11Session::clipboard() == QStringLiteral("before"); }));
        const QPoint middle(headline->width() / 4, headline->fontMetrics().height() / 2);
        X11Session::run(QStringLiteral("xdotool"), at(headline, middle) + QStringList{QStringLiteral("click"), QStringLiteral("--repeat"),
                                                                                      QStringLiteral("3"), QStringLiteral("1")});
        ASSERT_TRUE(waitUntil([&] { return headline->selectedText().size() == headline->text().size(); }))
            << headline->selectedText().toStdString();
        EXPECT_TRUE(waitUntil([&] {
            return X11Session::run(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("primary")})
                == c.text;
        })) << "the X11 selection";

        // Ctrl+C.
        X11Session::key(QStringLiteral("ctrl+c"));
        ASSERT_TRUE(waitUntil([] { return X11Session::clipboard() != QStringLiteral("before"); }));
        EXPECT_EQ(X11Session::clipboard().toStdString(), c.text.toStdString()) << "Ctrl+C";

        // The headline's own menu: its Copy, here by the key the item shows.
        X11Session::setClipboard(QStringLiteral("before"));
        ASSERT_TRUE(waitUntil([] { return X11Session::clipboard() == QStringLiteral("before"); }));
        X11Session::run(QStringLiteral("xdotool"), at(headline, middle) + QStringList{QStringLiteral("click"), QStringLiteral("3")});
        ASSERT_TRUE(waitUntil([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; }));
        X11Session::key(QStringLiteral("ctrl+c"));
        ASSERT_TRUE(waitUntil([] { return X11Session::clipboard() != QStringLiteral("before"); }));
        EXPECT_EQ(X11Session::clipboard().toStdString(), c.text.toStdString()) << "the menu's Copy";
        EXPECT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));

    }
}

TEST_F(ShellX11Fixture, CtrlCOnThePanelCopiesTheAdviceAndOtherwiseLeavesTheClipboardAlone)
{
    AppDelegate &app = makeApp();
    app.launch();
    OverlayWindow *panel = app.overlayWindow();
    app.model().setIsOverlayVisible(true);
    ASSERT_TRUE(waitUntil([&] { return panel->isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, TestEnvironment::windowExposeTimeoutMs));
    ASSERT_TRUE(X11Session::activate(panel));
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();

    X11Session::setClipboard(QStringLiteral("before"));
    ASSERT_TRUE(waitUntil([] { return X11Session::clipboard() == QStringLiteral("before"); }));

    // No advice: the key travels on and the clipboard stays.
    X11Session::key(QStringLiteral("ctrl+c"));
    QTest::qWait(300);
    EXPECT_EQ(X11Session::clipboard(), QStringLiteral("before"));

    const QString advice = QStringLiteral("**Lead with the risk.**\n- Name the control\n- Give the metric");
    app.model().setAdvisoryText(advice);
    X11Session::key(QStringLiteral("ctrl+shift+c"));
    QTest::qWait(300);
    EXPECT_EQ(X11Session::clipboard(), QStringLiteral("before")) << "Ctrl+Shift+C is not the copy key";

    X11Session::key(QStringLiteral("ctrl+c"));
    const QString expected = AdvisoryRender::copyText(advice, app.model().lastAdvisoryMode());
    ASSERT_TRUE(waitUntil([&] { return X11Session::clipboard() == expected; }))
        << X11Session::clipboard().toStdString();
}

// Escape in the app's other windows is theirs: each closes on it (Settings
// also on its Close button, for a display without a window manager to close
// it), and the overlay stays as it was. On the
// overlay itself it collapses the panel to the pill, as before.
TEST_F(ShellX11Fixture, EscapeInTheAppsOtherWindowsLeavesTheOverlayAsItWas)
{
    AppDelegate &app = makeApp();
    app.launch();
    AppModel &model = app.model();
    OverlayWindow *panel = app.overlayWindow();
    auto *overlay = qobject_cast<OverlayView *>(panel->contentWidget());
    ASSERT_NE(overlay, nullptr);
    const auto shownWindow = [](const QString &title) -> QWidget * {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window->windowTitle() == title)
                return window;
        }
        return nullptr;
    };

    struct Case
    {
        const char *name;
        std::function<void()> open;
        QString title;
        bool closesOnEscape;
    };
    const Case cases[] = {
        {"settings", [&] { app.commands().openSettings(); }, QStringLiteral("Kelvrin Settings"), true},
        {"meeting history", [&] { overlay->viewModel().setShowMeetingHistory(true); }, QStringLiteral("Meeting History"), true},
        {"job description", [&] { overlay->viewModel().setShowJDImport(true); }, QStringLiteral("Import Job Description"), true},
        {"welcome", [&] { overlay->viewModel().setShowOnboarding(true); }, QStringLiteral("Welcome to Kelvrin"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model.setOverlayMode(OverlayMode::expanded);
        model.setIsOverlayVisible(true);
        ASSERT_TRUE(waitUntil([&] { return panel->isVisible() && panel->width() >= 480; }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, TestEnvironment::windowExposeTimeoutMs));

        c.open();
        QWidget *found = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (found = shownWindow(c.title)) != nullptr; }));
        // Guarded from here on: a window that deletes itself on close may be
        // gone as soon as the key's events have run.
        const QPointer<QWidget> window = found;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, TestEnvironment::windowExposeTimeoutMs));
        ASSERT_TRUE(X11Session::activate(window));
        X11Session::key(QStringLiteral("Escape"));
        if (c.closesOnEscape) {
            EXPECT_TRUE(waitUntil([&] { return !window || !window->isVisible(); })) << "closes on Escape";
        }

        // Escape on the panel now collapses it, one step: the other window's
        // Escape took none (keys arrive in order).
        ASSERT_TRUE(X11Session::activate(panel));
        X11Session::key(QStringLiteral("Escape"));
        ASSERT_TRUE(waitUntil([&] { return model.overlayMode() == OverlayMode::pill; }));
        EXPECT_TRUE(model.isOverlayVisible()) << "the other window's Escape reached the panel";
        if (QWidget *left = shownWindow(c.title))
            left->close();
    }

    // Settings' Close button, where no window manager offers a title bar.
    app.commands().openSettings();
    QWidget *settings = app.commands().settingsWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings, TestEnvironment::windowExposeTimeoutMs));
    auto *closeButton = settings->findChild<QPushButton *>(QStringLiteral("settingsCloseButton"));
    ASSERT_NE(closeButton, nullptr);
    ASSERT_TRUE(closeButton->isVisible());
    const QPoint button = closeButton->mapToGlobal(closeButton->rect().center());
    X11Session::run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(button.x()),
                                                QString::number(button.y()), QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(waitUntil([&] { return !settings->isVisible(); }));
}

// At the panel's default width the header keeps the session's word whole
// while listening, in every preset: the preset's name shortens first (its
// button keeps the whole label for hovering and assistive tools).
TEST_F(ShellX11Fixture, AtTheDefaultWidthTheHeaderKeepsTheStatusWordWhileListening)
{
    AppDelegate &app = makeApp();
    app.launch();
    AppModel &model = app.model();
    OverlayWindow *panel = app.overlayWindow();
    model.setOverlayMode(OverlayMode::expanded);
    model.setIsOverlayVisible(true);
    ASSERT_TRUE(waitUntil([&] { return panel->isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, TestEnvironment::windowExposeTimeoutMs));
    ASSERT_EQ(panel->width(), 700);
    auto *overlay = qobject_cast<OverlayView *>(panel->contentWidget());
    ASSERT_NE(overlay, nullptr);
    QWidget *expanded = overlay->expanded();
    auto *word = expanded->findChild<QLabel *>(QStringLiteral("statusLabel"));
    auto *presetButton = expanded->findChild<QWidget *>(QStringLiteral("presetDepthButton"));
    auto *presetLabel = expanded->findChild<QLabel *>(QStringLiteral("presetDepthLabel"));
    ASSERT_TRUE(word && presetButton && presetLabel);

    // Listening signed out captures without transcribing; signed in, the
    // transcription runs and no speech has come yet.
    runTask(app.session().toggleAudioCapture());
    ASSERT_TRUE(app.audioManager().isCapturing());
    struct Case
    {
        const char *name;
        CoachingPreset preset;
        QString word;
    };
    const Case cases[] = {
        {"general, listening", CoachingPreset::general(), QStringLiteral("Listening")},
        {"interview, listening", CoachingPreset::interview(), QStringLiteral("Listening")},
        {"interview, silent", CoachingPreset::interview(), QStringLiteral("Silent")},
        {"general, silent", CoachingPreset::general(), QStringLiteral("Silent")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.word == QStringLiteral("Silent") && !Account::currentPrincipalId())
            signIn();
        model.setCurrentPreset(c.preset);
        ASSERT_TRUE(waitUntil([&] { return word->text() == c.word; }, 20s)) << word->text().toStdString();
        ASSERT_TRUE(waitUntil([&] { return panel->width() == 700 && expanded->width() == panel->contentWidget()->width(); }));
        // The layouts placed what the header chose.
        for (int round = 0; round < 8; ++round) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(word->isVisibleTo(expanded)) << "the status word shows";
        EXPECT_GE(word->contentsRect().width(), word->fontMetrics().horizontalAdvance(c.word)) << "whole";
        EXPECT_GE(presetLabel->contentsRect().width(), presetLabel->fontMetrics().horizontalAdvance(presetLabel->text()))
            << "the preset label is not cut: " << presetLabel->text().toStdString();
        EXPECT_TRUE(presetLabel->text().endsWith(c.preset.label(model.currentDepth()).shortLabel)) << "the depth stays whole";
        EXPECT_EQ(presetButton->accessibleName(),
                  c.preset.name + QStringLiteral(" \u00B7 ") + c.preset.label(model.currentDepth()).shortLabel);
    }
}

// The question field's own menu shows the keys of its items (Ctrl+A, Ctrl+C):
// pressed while that menu is open, they do what the item does, as in the
// app's other menus.
TEST_F(ShellX11Fixture, KeysShownInTheQuestionFieldsMenuWorkWhileItIsOpen)
{
    AppDelegate &app = makeApp();
    app.launch();
    AppModel &model = app.model();
    OverlayWindow *panel = app.overlayWindow();
    model.setOverlayMode(OverlayMode::expanded);
    model.setIsOverlayVisible(true);
    ASSERT_TRUE(waitUntil([&] { return panel->isVisible() && panel->width() >= 480; }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, TestEnvironment::windowExposeTimeoutMs));
    auto *overlay = qobject_cast<OverlayView *>(panel->contentWidget());
    ASSERT_NE(overlay, nullptr);
    QLineEdit *field = overlay->expanded()->questionField();
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(X11Session::activate(panel));

    struct Case
    {
        const char *name;
        QString keys;
        std::function<bool()> done;
    };
    const QString question = QStringLiteral("What is the budget?");
    const Case cases[] = {
        {"Select All", QStringLiteral("ctrl+a"), [&] { return field->selectedText() == question; }},
        {"Copy", QStringLiteral("ctrl+c"), [] { return X11Session::clipboard() == QStringLiteral("What is the budget?"); }},
    };
    field->setText(question);
    X11Session::setClipboard(QStringLiteral("before"));
    ASSERT_TRUE(waitUntil([] { return X11Session::clipboard() == QStringLiteral("before"); }));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(X11Session::activate(panel));
        // Each right click well apart from the last, or the two make a double click, which opens no menu.
        const QPoint at = field->mapToGlobal(field->rect().center() + QPoint(int(&c - cases) * 60 - 30, 0));
        X11Session::run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()),
                                                    QString::number(at.y()), QStringLiteral("click"), QStringLiteral("3")});
        QMenu *menu = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr; }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu, TestEnvironment::windowExposeTimeoutMs));
        X11Session::key(c.keys);
        EXPECT_TRUE(waitUntil(c.done));
        EXPECT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; })) << "the menu closes";
    }
}

// The overlay rarely has the focus while the user is in a call: its buttons
// still say what they do when the pointer rests on them.
TEST_F(ShellX11Fixture, TheOverlaysButtonsSayWhatTheyDoOnHoverWhileAnotherWindowHasTheFocus)
{
    AppDelegate &app = makeApp();
    app.launch();
    app.model().setOverlayMode(OverlayMode::expanded);
    app.model().setIsOverlayVisible(true);
    OverlayWindow *panel = app.overlayWindow();
    ASSERT_TRUE(waitUntil([&] { return panel->isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, TestEnvironment::windowExposeTimeoutMs));
    if (QWidget *welcome = X11Session::shownWindow(QStringLiteral("Welcome to Kelvrin")))
        welcome->close();

    // The user is in another window, clear of the overlay.
    QWidget elsewhere;
    elsewhere.setWindowTitle(QStringLiteral("Elsewhere"));
    elsewhere.setGeometry(QRect(QPoint(0, 0), QSize(200, 150)));
    elsewhere.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&elsewhere, TestEnvironment::windowExposeTimeoutMs));
    ASSERT_TRUE(X11Session::activate(&elsewhere));
    ASSERT_FALSE(panel->isActiveWindow());

    IconActionButton *button = nullptr;
    for (IconActionButton *candidate : panel->findChildren<IconActionButton *>()) {
        if (!button && candidate->isVisible() && !candidate->toolTip().isEmpty())
            button = candidate;
    }
    ASSERT_NE(button, nullptr);
    const QPoint centre = button->mapToGlobal(button->rect().center());
    X11Session::run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(centre.x() - 2),
                                                QString::number(centre.y())});
    X11Session::run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(centre.x()),
                                                QString::number(centre.y())});
    EXPECT_TRUE(waitUntil([&] { return QToolTip::isVisible() && QToolTip::text() == button->toolTip(); }, 10s))
        << "no tool tip for " << button->toolTip().toStdString();
    EXPECT_FALSE(panel->isActiveWindow());
}
