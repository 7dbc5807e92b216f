#include "X11Session.h"

#include "ProcessDisplay.h"
#include "ProcessTie.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QMap>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStandardPaths>
#include <QWidget>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// A window manager started here ends with the test process however that ends,
// and never holds the runner's output: CTest waits for every holder of a
// test's output to close it before it goes on.
void startWindowManager(QProcess &process, const QString &program, const QStringList &arguments)
{
    const QString log = qEnvironmentVariable("KELVRIN_TEST_WM_LOG", QProcess::nullDevice());
    process.setStandardOutputFile(log, QIODevice::Append);
    process.setStandardErrorFile(log, QIODevice::Append);
    ProcessTie::toThisProcess(process);
    process.start(program, arguments);
}

bool displayIsManaged()
{
    QProcess probe;
    probe.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    return probe.waitForFinished(5000) && probe.readAllStandardOutput().contains("window id");
}

} // namespace

// Run by the test main before the application object exists: Qt's X11
// connection only treats windows as managed when a window manager was there
// when it connected. The display is the process's own, so that windows of
// other test processes never take the focus or the window manager away
// mid-test.
void kelvrinStartTestWindowManager()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || qgetenv("QT_QPA_PLATFORM") == "offscreen")
        return;
    if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
        return;
    if (!ProcessDisplay::start() && displayIsManaged())
        return;
    ProcessDisplay::startCompanion("openbox", "--sm-disable");
    for (int i = 0; i < 100 && !displayIsManaged(); ++i)
        ::usleep(50'000);
}

X11Session::X11Session() = default;

X11Session::~X11Session()
{
    if (m_windowManager) {
        m_windowManager->terminate();
        if (!m_windowManager->waitForFinished(3000))
            m_windowManager->kill();
    }
    // The tests after this one in the process expect openbox, as the process started it.
    if (m_replacedWindowManager) {
        ProcessDisplay::startCompanion("openbox", "--replace");
        TestEnvironment::waitUntil([] { return windowManagerName() == QStringLiteral("Openbox"); }, 10s);
    }
}

QString X11Session::windowManagerName()
{
    static const QRegularExpression id(QStringLiteral("window id # (0x[0-9a-fA-F]+)"));
    const QString check = run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                              .value_or(QString());
    const QRegularExpressionMatch match = id.match(check);
    if (!match.hasMatch())
        return {};
    const QString name = run(QStringLiteral("xprop"), {QStringLiteral("-id"), match.captured(1), QStringLiteral("_NET_WM_NAME")})
                             .value_or(QString());
    static const QRegularExpression quoted(QStringLiteral("= \"(.*)\""));
    return quoted.match(name).captured(1);
}

bool X11Session::useWindowManager(const QString &name, QString *reason)
{
    const QMap<QString, QPair<QString, QStringList>> managers{
        {QStringLiteral("openbox"), {QStringLiteral("Openbox"), {QStringLiteral("--replace"), QStringLiteral("--sm-disable")}}},
        // With its compositor, as Xfce starts it.
        {QStringLiteral("xfwm4"), {QStringLiteral("Xfwm4"), {QStringLiteral("--replace"), QStringLiteral("--sm-client-disable")}}},
        {QStringLiteral("metacity"), {QStringLiteral("Metacity"), {QStringLiteral("--replace"), QStringLiteral("--sm-disable")}}},
    };
    const auto manager = managers.constFind(name);
    if (manager == managers.constEnd()) {
        *reason = QStringLiteral("no window manager called ") + name;
        return false;
    }
    if (windowManagerName() == manager->first)
        return true;
    if (QStandardPaths::findExecutable(name).isEmpty()) {
        *reason = QStringLiteral("needs %1 (scripts/setup.sh --tests installs it)").arg(name);
        return false;
    }
    if (m_windowManager) {
        m_windowManager->terminate();
        m_windowManager->waitForFinished(3000);
    }
    m_windowManager = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The accessibility bridge would have it wait for a bus the test has no use for.
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    m_windowManager->setProcessEnvironment(environment);
    startWindowManager(*m_windowManager, name, manager->second);
    m_replacedWindowManager = true;
    if (!m_windowManager->waitForStarted(5000)
        || !TestEnvironment::waitUntil([&] { return windowManagerName() == manager->first; }, 30s)) {
        *reason = name + QStringLiteral(" did not take the display");
        return false;
    }
    return true;
}

std::optional<QString> X11Session::run(const QString &program, const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    // xdotool reads the text it types in the locale's encoding, and a CI
    // machine may have no locale set at all.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return std::nullopt;
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    // The event loop keeps running meanwhile: xclip reads the clipboard from this very process.
    if (!TestEnvironment::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 10s)
        || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

bool X11Session::start(QString *reason)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        *reason = QStringLiteral("needs an X display (scripts/with-test-services.sh)");
        return false;
    }
    for (const char *tool : {"openbox", "xprop", "xdotool", "xclip"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            *reason = QStringLiteral("needs %1 (scripts/setup.sh installs it)").arg(QString::fromLatin1(tool));
            return false;
        }
    }
    const auto managed = [] {
        const auto out = run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        return out && out->contains(QStringLiteral("window id"));
    };
    if (!managed()) {
        m_windowManager = std::make_unique<QProcess>();
        startWindowManager(*m_windowManager, QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!m_windowManager->waitForStarted(5000) || !TestEnvironment::waitUntil(managed, 10s)) {
            *reason = QStringLiteral("openbox did not start");
            return false;
        }
    }
    return true;
}

QString X11Session::xprop(unsigned long window, const QString &property)
{
    return run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), property}).value_or(QString());
}

bool X11Session::isViewable(unsigned long window)
{
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)}).value_or(QString());
    return info.contains(QStringLiteral("IsViewable"));
}

unsigned long X11Session::activeWindow()
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).value_or(QString()).trimmed().toULong();
}

bool X11Session::activate(QWidget *window)
{
    const QString id = QString::number(window->winId());
    window->raise();
    window->activateWindow();
    return TestEnvironment::waitUntil(
        [&] {
            if (QApplication::activeWindow() == window && activeWindow() == window->winId())
                return true;
            run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), id});
            return false;
        },
        8s);
}

QString X11Session::clipboard()
{
    return run(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")})
        .value_or(QString());
}

void X11Session::setClipboard(const QString &text)
{
    // xclip stays to serve the selection; it leaves once another client owns it.
    // Its output goes nowhere: it would hold the runner's output as long as it stays.
    QProcess::startDetached(QStringLiteral("sh"),
                            {QStringLiteral("-c"),
                             QStringLiteral("printf %s \"$0\" | xclip -selection clipboard -i >/dev/null 2>&1"), text});
}

void X11Session::key(const QString &keys)
{
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

bool X11Session::click(const QPoint &global, int button)
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(global.x()),
                                           QString::number(global.y()), QStringLiteral("click"), QString::number(button)})
        .has_value();
}

bool X11Session::click(QWidget *widget)
{
    if (!widget)
        return false;
    for (QWidget *up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
            scroll->ensureWidgetVisible(widget);
            break;
        }
    }
    QCoreApplication::processEvents();
    return click(widget->mapToGlobal(widget->rect().center()));
}

QWidget *X11Session::shownWindow(const QString &title)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowTitle() == title)
            return window;
    }
    return nullptr;
}
