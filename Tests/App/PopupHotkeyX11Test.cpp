#include "AppModel.h"
#include "AppWindows.h"
#include "GlobalKeysX11Fixture.h"
#include "HotkeyManager.h"
#include "OverlayWindow.h"
#include "SessionControl.h"
#include "ShellCommands.h"
#include "ShellMenuBuilder.h"
#include "TestEnvironment.h"
#include "TrayController.h"
#include "X11Session.h"
#include "XcbHotkeyBackend.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QKeyEvent>
#include <QProcess>
#include <QTest>

using namespace std::chrono_literals;
using TestEnvironment::waitUntil;

namespace {

// Mapped on the server, not only shown as far as the toolkit knows: a window
// shown again right after the panic hid it may still be on its way.
bool onScreen(QWidget *window)
{
    return waitUntil([&] { return X11Session::isViewable(window->winId()); }, 10s);
}

// Points at a spot of a widget as the server has its window now: a window
// shown again may have been placed anew, which the toolkit learns later.
QStringList pointAt(QWidget *widget, const QPoint &local)
{
    QWidget *window = widget->window();
    const QPoint inWindow = widget->mapTo(window, local);
    return {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window->winId()),
            QString::number(inWindow.x()), QString::number(inWindow.y())};
}

void click(QWidget *widget, const QPoint &local, int button = 1)
{
    X11Session::run(QStringLiteral("xdotool"), pointAt(widget, local) << QStringLiteral("click") << QString::number(button));
}

void hover(QWidget *widget, const QPoint &local)
{
    X11Session::run(QStringLiteral("xdotool"), pointAt(widget, local));
}

// Presses the rest of a hot key the moment the app sees its Alt: the press is
// then on its way while a menu closes on that Alt, addressed to a window
// that may be gone by the time it arrives.
class KeyOnAlt : public QObject
{
public:
    explicit KeyOnAlt(QString key)
        : m_key(std::move(key))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    bool fired() const { return m_fired; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        Q_UNUSED(watched)
        if (!m_fired && event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Alt) {
            m_fired = true;
            // Blocking on purpose: the app reads nothing more until the key is in.
            QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), m_key});
        }
        return false;
    }

private:
    QString m_key;
    bool m_fired = false;
};

// A pop-up open for real: shown, mapped, and holding the keyboard as the
// toolkit makes it.
bool popupIsUp(QWidget *popup)
{
    return waitUntil([&] {
        return popup && popup->isVisible() && QApplication::activePopupWidget() == popup && X11Session::isViewable(popup->winId());
    }, 10s);
}

QAction *menuEntry(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Opens one of the app's pop-ups the way a user does, with the pointer;
// returns the pop-up now holding the keyboard.
using PopupOpener = std::function<QWidget *(AppDelegate &)>;

QWidget *openMicrophoneDropDown(AppDelegate &app)
{
    app.commands().openSettings();
    QWidget *settings = app.commands().settingsWindow();
    if (!QTest::qWaitForWindowExposed(settings, TestEnvironment::windowExposeTimeoutMs))
        return nullptr;
    auto *picker = settings->findChild<QComboBox *>(QStringLiteral("devicePicker"));
    if (!picker)
        return nullptr;
    // The list opens only with entries in it.
    if (picker->count() == 0)
        picker->addItem(QStringLiteral("Built-in Microphone"), QStringLiteral("built-in"));
    if (!onScreen(settings) || !X11Session::activate(settings))
        return nullptr;
    click(picker, picker->rect().center());
    waitUntil([] { return QApplication::activePopupWidget() != nullptr; }, 10s);
    return QApplication::activePopupWidget();
}

QMenu *openOverlayMenu(AppDelegate &app)
{
    app.model().setIsOverlayVisible(true);
    OverlayWindow *overlay = app.overlayWindow();
    if (!QTest::qWaitForWindowExposed(overlay, TestEnvironment::windowExposeTimeoutMs))
        return nullptr;
    // What a right click on the panel runs.
    if (!overlay->onContextMenu)
        return nullptr;
    overlay->onContextMenu(overlay->mapToGlobal(overlay->rect().center()));
    QMenu *menu = app.tray()->menu();
    return popupIsUp(menu) ? menu : nullptr;
}

QWidget *openSubmenu(AppDelegate &app, const QString &title)
{
    QMenu *menu = openOverlayMenu(app);
    if (!menu)
        return nullptr;
    QAction *entry = menuEntry(menu, title);
    if (!entry || !entry->menu())
        return nullptr;
    hover(menu, menu->actionGeometry(entry).center());
    waitUntil([&] { return QApplication::activePopupWidget() == entry->menu(); }, 10s);
    return entry->menu();
}

QWidget *openTextFieldMenu(AppDelegate &app)
{
    app.commands().openSettings();
    QWidget *settings = app.commands().settingsWindow();
    if (!QTest::qWaitForWindowExposed(settings, TestEnvironment::windowExposeTimeoutMs))
        return nullptr;
    QLineEdit *field = nullptr;
    for (QLineEdit *candidate : settings->findChildren<QLineEdit *>()) {
        if (candidate->isVisible())
            field = candidate;
    }
    if (!field || !onScreen(settings) || !X11Session::activate(settings))
        return nullptr;
    click(field, field->rect().center(), 3);
    waitUntil([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; }, 10s);
    return QApplication::activePopupWidget();
}

struct PopupCase
{
    const char *name;
    PopupOpener open;
};

class PopupHotkeyX11 : public GlobalKeysX11Fixture, public ::testing::WithParamInterface<PopupCase>
{
protected:
    // The app as main() wires it: real global keys on the test's display and
    // the full menu.
    AppDelegate &launchApp()
    {
        return launchWithGlobalKeys([](AppDelegate::Options &options) {
            options.menuBuilder = [](AppDelegate &delegate) -> std::unique_ptr<MenuBuilder> {
                ShellCommands *commands = &delegate.commands();
                ShellMenuBuilder::Commands menuCommands;
                menuCommands.openSettings = [commands] { commands->openSettings(); };
                menuCommands.addKnowledgeDocument = [commands] { commands->addKnowledgeDocument(); };
                return std::make_unique<ShellMenuBuilder>(delegate.model(), delegate.session(),
                                                          delegate.audioManager(), delegate.transcriptionManager(),
                                                          delegate.updater(), std::move(menuCommands));
            };
        });
    }

    // Presses a global key that no pop-up holds back, so that anything still
    // coming from an earlier press has arrived once its action ran.
    void flushWithInterviewKey(AppModel &model)
    {
        const bool interview = model.isInterviewMode();
        X11Session::key(QStringLiteral("ctrl+alt+i"));
        ASSERT_TRUE(waitUntil([&] { return model.isInterviewMode() != interview; }, 10s));
    }
};

// The panic key takes everything off the screen on its first press, the
// pop-up included, and runs once.
TEST_P(PopupHotkeyX11, ThePanicKeyHidesEverythingOnItsFirstPress)
{
    AppDelegate &app = launchApp();
    ASSERT_TRUE(app.hotkeys().registrationFailures().isEmpty());
    AppModel &model = app.model();
    model.setIsOverlayVisible(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.overlayWindow(), TestEnvironment::windowExposeTimeoutMs));

    QPointer<QWidget> popup = GetParam().open(app);
    ASSERT_TRUE(popup) << "the pop-up did not open";
    ASSERT_TRUE(popupIsUp(popup));
    QHash<WId, QString> windows;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            windows.insert(window->winId(), QString::fromLatin1(window->metaObject()->className()));
    }
    const int panics = model.panicToken();

    X11Session::key(QStringLiteral("ctrl+alt+e"));
    ASSERT_TRUE(waitUntil([&] { return model.isPanicked(); }, 10s)) << "the first press did not panic";
    QString shown;
    EXPECT_TRUE(waitUntil(
        [&] {
            shown.clear();
            for (auto it = windows.cbegin(); it != windows.cend(); ++it) {
                if (X11Session::isViewable(it.key()))
                    shown += it.value() + QLatin1Char(' ');
            }
            return shown.isEmpty();
        },
        10s))
        << "still on screen: " << shown.toStdString();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    if (popup) {
        EXPECT_FALSE(popup->isVisible());
    }

    flushWithInterviewKey(model);
    EXPECT_EQ(model.panicToken(), panics + 1) << "one press, one panic";
}

// Any other global key acts too, once. (A menu closes on the Alt press
// itself, as menus do; the key that follows still counts.)
TEST_P(PopupHotkeyX11, AnotherGlobalKeyActsOnce)
{
    AppDelegate &app = launchApp();
    AppModel &model = app.model();
    model.setIsOverlayVisible(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.overlayWindow(), TestEnvironment::windowExposeTimeoutMs));
    QPointer<QWidget> popup = GetParam().open(app);
    ASSERT_TRUE(popup) << "the pop-up did not open";
    ASSERT_TRUE(popupIsUp(popup));

    const bool before = model.isInterviewMode();
    X11Session::key(QStringLiteral("ctrl+alt+i"));
    ASSERT_TRUE(waitUntil([&] { return model.isInterviewMode() != before; }, 10s)) << "the press did nothing";

    // With every pop-up gone, a key the grab takes shows that nothing more came.
    AppWindows::hideAll(nullptr);
    ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    const bool clickThrough = model.isClickThrough();
    X11Session::key(QStringLiteral("ctrl+alt+u"));
    ASSERT_TRUE(waitUntil([&] { return model.isClickThrough() != clickThrough; }, 10s));
    EXPECT_NE(model.isInterviewMode(), before) << "one press, one switch";
}

// A hot key pressed as the pop-up closes (a menu closes on the Alt) still
// acts, once: its press may come addressed to the pop-up's window after the
// pop-up is gone.
TEST_P(PopupHotkeyX11, AHotKeyPressedAsThePopUpClosesStillActs)
{
    AppDelegate &app = launchApp();
    AppModel &model = app.model();
    QPointer<QWidget> popup = GetParam().open(app);
    ASSERT_TRUE(popup) << "the pop-up did not open";
    ASSERT_TRUE(popupIsUp(popup));
    const int panics = model.panicToken();

    KeyOnAlt rest(QStringLiteral("e"));
    X11Session::run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("ctrl+alt")});
    const bool panicked = waitUntil([&] { return model.isPanicked(); }, 10s);
    X11Session::run(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("ctrl+alt")});
    ASSERT_TRUE(rest.fired());
    ASSERT_TRUE(panicked) << "the press was lost";
    flushWithInterviewKey(model);
    EXPECT_EQ(model.panicToken(), panics + 1) << "one press, one panic";
}

// The panic key held down: the panic closes the pop-up, so the key's
// repeats reach the grab instead, and its release may go to another client.
// Still one press, one panic; and the next press is a press again.
TEST_F(PopupHotkeyX11, APanicKeyHeldDownIsOnePressWhereverItsRepeatsAndReleaseGo)
{
    AppDelegate &app = launchApp();
    AppModel &model = app.model();
    ASSERT_TRUE(m_keys->watchesAppKeys());
    for (const bool holdUntilItRepeats : {true, false}) {
        SCOPED_TRACE(holdUntilItRepeats ? "held until it repeats" : "released at once");
        QPointer<QWidget> popup = openMicrophoneDropDown(app);
        ASSERT_TRUE(popup) << "the pop-up did not open";
        ASSERT_TRUE(popupIsUp(popup));
        const int panics = model.panicToken();
        const int repeats = m_keys->swallowedRepeats();

        X11Session::run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("ctrl+alt+e")});
        const bool panicked = waitUntil([&] { return model.isPanicked() && !QApplication::activePopupWidget(); }, 10s);
        if (panicked && holdUntilItRepeats) {
            EXPECT_TRUE(waitUntil([&] { return m_keys->swallowedRepeats() > repeats; }, 10s)) << "no repeat came";
        }
        X11Session::run(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("e")});
        X11Session::run(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("ctrl+alt")});
        ASSERT_TRUE(panicked);
        flushWithInterviewKey(model);
        EXPECT_EQ(model.panicToken(), panics + 1);

        X11Session::key(QStringLiteral("ctrl+alt+e"));
        EXPECT_TRUE(waitUntil([&] { return model.panicToken() == panics + 2; }, 10s)) << "the next press was lost";
        model.setIsOverlayVisible(true);
    }
}

INSTANTIATE_TEST_SUITE_P(AppPopups, PopupHotkeyX11,
                         ::testing::Values(PopupCase{"MicrophoneDropDown", openMicrophoneDropDown},
                                           PopupCase{"OverlayMenu", [](AppDelegate &app) -> QWidget * {
                                                         return openOverlayMenu(app);
                                                     }},
                                           PopupCase{"PresetSubmenu", [](AppDelegate &app) {
                                                         return openSubmenu(app, QStringLiteral("Preset"));
                                                     }},
                                           PopupCase{"DetailSubmenu", [](AppDelegate &app) {
                                                         return openSubmenu(app, QStringLiteral("Detail"));
                                                     }},
                                           PopupCase{"TextFieldContextMenu", openTextFieldMenu}),
                         [](const ::testing::TestParamInfo<PopupCase> &info) { return std::string(info.param.name); });

} // namespace

