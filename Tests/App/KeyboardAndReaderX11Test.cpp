// The app's windows used from the keyboard and through a screen reader:
// every control has a name the reader says, each window opens on the control
// that Return should press (the safe one where a step cannot be undone), Tab
// goes through a page from its top, and disabled text stays readable.
#include "AppModel.h"
#include "ColourContrast.h"
#include "DatabaseManager.h"
#include "OverlayView.h"
#include "OverlayViewModel.h"
#include "OverlayWindow.h"
#include "ShellCommands.h"
#include "ShellX11Fixture.h"
#include "TestEnvironment.h"
#include "TranscriptionManager.h"
#include "X11Session.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

using namespace std::chrono_literals;
using TestEnvironment::waitUntil;

namespace {

QPushButton *buttonTitled(QWidget *window, const QString &text)
{
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// What a screen reader says for the widget: its accessible name.
QString spokenName(QWidget *widget)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name).trimmed() : QString();
}

bool isControl(QWidget *widget)
{
    return qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLineEdit *>(widget)
        || qobject_cast<QPlainTextEdit *>(widget) || qobject_cast<QTextEdit *>(widget)
        || qobject_cast<QComboBox *>(widget) || qobject_cast<QAbstractSpinBox *>(widget)
        || qobject_cast<QAbstractSlider *>(widget) || qobject_cast<QAbstractItemView *>(widget);
}

// The controls of the window that the reader would name nothing.
QStringList unnamedControls(QWidget *window)
{
    QStringList unnamed;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        // A scroll bar belongs to its view; a combo box's own list is read with it.
        if (!widget->isVisibleTo(window) || !isControl(widget) || qobject_cast<QAbstractSlider *>(widget->parentWidget())
            || widget->inherits("QScrollBar") || qobject_cast<QComboBox *>(widget->parentWidget()))
            continue;
        if (spokenName(widget).isEmpty())
            unnamed << QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()),
                                                        widget->objectName());
    }
    return unnamed;
}

// The contrast of the text a button shows against its face, as drawn.
double drawnContrast(QPushButton *button)
{
    const QImage image = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage inner = image.copy(image.rect().adjusted(4, 4, -4, -4));
    const QRgb face = ColourContrast::commonest(inner);
    return ColourContrast::ratio(ColourContrast::strongest(inner, face), face);
}

class KeyboardAndReaderX11 : public ShellX11Fixture
{
protected:
    AppDelegate &launch()
    {
        AppDelegate &app = makeApp();
        app.database().saveMeetingRecord({QStringLiteral("m1"), QStringLiteral("Call — Jan 15, 2026"),
                                          QStringLiteral("Minutes"), QStringLiteral("[1] [Me] Hello"),
                                          QDateTime::currentDateTime()});
        app.launch();
        app.model().setCurrentPreset(CoachingPreset::interview());
        app.model().setOverlayMode(OverlayMode::expanded);
        app.model().setIsOverlayVisible(true);
        return app;
    }

    QWidget *waitForWindow(const QString &title)
    {
        QWidget *window = nullptr;
        if (!waitUntil([&] { return (window = X11Session::shownWindow(title)) != nullptr; }))
            return nullptr;
        return QTest::qWaitForWindowExposed(window, TestEnvironment::windowExposeTimeoutMs) ? window : nullptr;
    }
};

} // namespace

TEST_F(KeyboardAndReaderX11, EveryControlOfEveryWindowHasANameAScreenReaderSays)
{
    AppDelegate &app = launch();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.overlayWindow(), TestEnvironment::windowExposeTimeoutMs));
    auto *overlay = qobject_cast<OverlayView *>(app.overlayWindow()->contentWidget());
    EXPECT_EQ(unnamedControls(app.overlayWindow()).join(QStringLiteral(", ")).toStdString(), "") << "the overlay";

    QWidget *welcome = waitForWindow(QStringLiteral("Welcome to Kelvrin"));
    ASSERT_NE(welcome, nullptr);
    EXPECT_EQ(unnamedControls(welcome).join(QStringLiteral(", ")).toStdString(), "") << "Welcome";
    welcome->close();

    app.commands().openSettings();
    QWidget *settings = waitForWindow(QStringLiteral("Kelvrin Settings"));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(unnamedControls(settings).join(QStringLiteral(", ")).toStdString(), "") << "Settings";
    settings->close();

    overlay->viewModel().setShowMeetingHistory(true);
    QWidget *history = waitForWindow(QStringLiteral("Meeting History"));
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(unnamedControls(history).join(QStringLiteral(", ")).toStdString(), "") << "Meeting History";
    history->close();

    overlay->viewModel().setShowJDImport(true);
    QWidget *sheet = waitForWindow(QStringLiteral("Import Job Description"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(unnamedControls(sheet).join(QStringLiteral(", ")).toStdString(), "") << "Import Job Description";
    buttonTitled(sheet, QStringLiteral("History"))->click();
    QWidget *jdHistory = waitForWindow(QStringLiteral("JD History"));
    ASSERT_NE(jdHistory, nullptr);
    EXPECT_EQ(unnamedControls(jdHistory).join(QStringLiteral(", ")).toStdString(), "") << "JD History";
    jdHistory->close();
    sheet->close();
}

TEST_F(KeyboardAndReaderX11, WindowsOpenOnTheButtonReturnShouldPressAndTabFollowsThePage)
{
    AppDelegate &app = launch();
    {
        SCOPED_TRACE("Welcome");
        QWidget *welcome = waitForWindow(QStringLiteral("Welcome to Kelvrin"));
        ASSERT_NE(welcome, nullptr);
        ASSERT_TRUE(X11Session::activate(welcome));
        ASSERT_TRUE(waitUntil([&] { return welcome->isActiveWindow(); }));
        EXPECT_EQ(QApplication::focusWidget(), welcome->findChild<QWidget *>(QStringLiteral("getStartedButton")));
        X11Session::key(QStringLiteral("Return"));
        EXPECT_TRUE(waitUntil([&] { return X11Session::shownWindow(QStringLiteral("Welcome to Kelvrin")) == nullptr; }))
            << "Return did not press Get Started";
    }
    {
        // Signed out: the sign-in card at the top of the page comes first.
        SCOPED_TRACE("Settings");
        app.commands().openSettings();
        QWidget *settings = waitForWindow(QStringLiteral("Kelvrin Settings"));
        ASSERT_NE(settings, nullptr);
        QWidget *email = settings->findChild<QWidget *>(QStringLiteral("emailField"));
        ASSERT_NE(email, nullptr);
        QWidget *first = nullptr;
        for (QWidget *widget = settings->nextInFocusChain(); widget && widget != settings;
             widget = widget->nextInFocusChain()) {
            if (widget->isVisibleTo(settings) && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus)
                && !widget->inherits("QScrollArea")) {
                first = widget;
                break;
            }
        }
        EXPECT_EQ(first, email) << "Tab reaches " << (first ? first->objectName().toStdString() : "nothing")
                                << " before the e-mail field";
        settings->close();
    }
    {
        SCOPED_TRACE("Relaunch question");
        app.transcriptionManager().appendTranscript(QStringLiteral("hello"), QStringLiteral("Participant"));
        bool relaunched = false;
        app.commands().setExec([&relaunched](const QByteArray &, const QByteArrayList &) {
            relaunched = true;
            return -1;
        });
        app.commands().confirmAndRelaunch();
        QMessageBox *question = app.commands().relaunchAlert();
        ASSERT_NE(question, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(question, TestEnvironment::windowExposeTimeoutMs));
        ASSERT_TRUE(waitUntil([&] { return question->isActiveWindow(); }));
        ASSERT_NE(question->defaultButton(), nullptr);
        EXPECT_EQ(question->defaultButton()->text(), QStringLiteral("Cancel"));
        EXPECT_EQ(QApplication::focusWidget(), question->defaultButton());
        const QPointer<QMessageBox> open(question);
        X11Session::key(QStringLiteral("Return"));
        EXPECT_TRUE(waitUntil([&] { return open.isNull() || !open->isVisible(); }));
        EXPECT_FALSE(relaunched) << "Return relaunched the app";
    }
}

// Disabled buttons as drawn: their text at 3:1 or more from their face,
// and a destructive one no longer red.
TEST_F(KeyboardAndReaderX11, DisabledButtonsStayReadable)
{
    AppDelegate &app = launch();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.overlayWindow(), TestEnvironment::windowExposeTimeoutMs));
    auto *overlay = qobject_cast<OverlayView *>(app.overlayWindow()->contentWidget());
    overlay->viewModel().setShowJDImport(true);
    QWidget *sheet = waitForWindow(QStringLiteral("Import Job Description"));
    ASSERT_NE(sheet, nullptr);
    int disabled = 0;
    for (QPushButton *button : sheet->findChildren<QPushButton *>()) {
        if (!button->isVisible() || button->isEnabled() || button->text().isEmpty())
            continue;
        ++disabled;
        EXPECT_GE(drawnContrast(button), 3.0) << button->text().toStdString();
    }
    EXPECT_GT(disabled, 0) << "no disabled button to measure";
    sheet->close();

    app.database().purgeAllMeetingRecords();
    overlay->viewModel().setShowMeetingHistory(true);
    QWidget *history = waitForWindow(QStringLiteral("Meeting History"));
    ASSERT_NE(history, nullptr);
    auto *clearAll = history->findChild<QPushButton *>(QStringLiteral("clearAllButton"));
    ASSERT_NE(clearAll, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !clearAll->isEnabled(); }));
    EXPECT_GE(drawnContrast(clearAll), 3.0);
    const QColor text = clearAll->palette().color(QPalette::Disabled, QPalette::ButtonText);
    EXPECT_FALSE(text.red() > 2 * text.green() && text.red() > 2 * text.blue()) << text.name().toStdString();
}
