#include "AppEntry.h"

#include "AppDelegate.h"
#include "AppModel.h"
#include "DataFolderLocation.h"
#include "AudioCaptureManager.h"
#include "TranscriptionManager.h"
#include "DisplaySession.h"
#include "GlobalHotkeyBackend.h"
#include "HotkeyManager.h"
#include "KelvrinLogger.h"
#include "KelvrinMigration.h"
#include "LibsecretBackend.h"
#include "NetworkSession.h"
#include "OwnerOnlyFiles.h"
#include "QuitDeadline.h"
#include "ShellCommands.h"
#include "ShellMenuBuilder.h"
#include "ResumeMatchingEngine.h"
#include "SelfTestRun.h"
#include "SingleInstance.h"
#include "UnixSignalWatcher.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <QWidget>

#include <csignal>
#include <cstdio>
#include <optional>

namespace {

void describeApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Kelvrin"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("kelvrin.com"));
}

// The panel places itself and stays on top, which only X11 lets a window do:
// under Wayland the app runs on XWayland. A platform chosen by the user
// (tests use "offscreen") is kept. Returns false when there is no X display
// to ask for.
struct PlatformRequest
{
    bool made = false;
    // What QT_QPA_PLATFORM held before, put back once Qt has read it.
    std::optional<QByteArray> before;
};

bool choosePlatform(int argc, char *argv[], PlatformRequest &request)
{
    if (DisplaySession::platformChosenByUser(argc, argv))
        return true;
    if (!DisplaySession::hasX11Display())
        return false;
    request.before = DisplaySession::requestX11Platform();
    request.made = true;
    return true;
}

// Said on the terminal (the journal) and in the overlay's issues.
void warnAboutNativeWayland()
{
    if (DisplaySession::runsOnNativeWayland())
        qCWarning(KelvrinLogger::app()).noquote() << DisplaySession::nativeWaylandLimitsText();
}

// ":1" and ":1.0" name the same display.
QString displayName(const QString &display)
{
    static const QRegularExpression screen(QStringLiteral("\\.\\d+$"));
    return QString(display).remove(screen);
}

// A second start leaves at once: it says where the app it handed over to is,
// which may be a display nobody looks at (a headless run's own).
void reportHandOver(const HandOverClient::Shown &shown)
{
    const QString display = QString::fromLocal8Bit(shown.display);
    const QString theirs = display.isEmpty() ? QStringLiteral("none") : display;
    QTextStream out(stdout);
    out << QStringLiteral("kelvrin: Kelvrin is already running (pid %1, display %2); its overlay was brought forward\n")
               .arg(shown.pid)
               .arg(theirs);
    const QString ours = qEnvironmentVariable("DISPLAY");
    if (displayName(display) != displayName(ours)) {
        out << QStringLiteral("kelvrin: display %1 is not this terminal's (%2)\n")
                   .arg(theirs, ours.isEmpty() ? QStringLiteral("which has none") : QStringLiteral("which is ") + ours);
    }
}

} // namespace

int AppEntry::run(int argc, char *argv[])
{
    // Termination requests are caught from here on: one that comes while the
    // app starts is kept until the event loop runs, and then ends the app as
    // Quit does.
    UnixSignalWatcher::catchEarly({SIGINT, SIGTERM, SIGHUP});

    // Decided before any GUI object exists: the self-test needs no display.
    // It is no second start, so it hands over to no app; it reads the
    // keyring, though, which the run command starts only after asking.
    if (SelfTestRun::isRequested(argc, argv)) {
        if (qEnvironmentVariableIsSet("KELVRIN_HAND_OVER_ONLY"))
            return noneRunningStatus;
        QCoreApplication app(argc, argv);
        describeApplication();
        ResumeMatchingEngine::install();
        return SelfTestRun::run();
    }

    // The app already running on this data folder is found before anything
    // else: handing over to it needs no display.
    const QString dataFolder = KelvrinMigration::applicationSupportDirectory();
    // What another account can change may hold its record, its socket or its
    // history in place of the user's own.
    const std::string unsafe = DataFolderLocation::unsafeReason(QFile::encodeName(dataFolder).toStdString());
    if (!unsafe.empty()) {
        QTextStream(stderr) << QStringLiteral("kelvrin: Kelvrin does not use the data folder %1: another account can "
                                              "change it (%2). Make it yours alone (chmod 700), or set XDG_DATA_HOME "
                                              "to a folder of your own.\n")
                                   .arg(dataFolder, QFile::decodeName(QByteArray::fromStdString(unsafe)));
        return 1;
    }
    const QString loginRuntimeFolder = QFile::decodeName(QByteArray::fromStdString(HandOverClient::loginRuntimeFolder()));
    {
        SingleInstance running(dataFolder, qEnvironmentVariable("XDG_RUNTIME_DIR"));
        running.setLoginRuntimeFolder(loginRuntimeFolder);
        switch (running.handOverToRunning().value_or(SingleInstance::Outcome::Primary)) {
        case SingleInstance::Outcome::HandedOver:
            reportHandOver(*running.shownBy());
            return 0;
        case SingleInstance::Outcome::PrimaryNotAnswering:
            QTextStream(stderr) << "kelvrin: " << running.stopReason() << "\n";
            return 1;
        case SingleInstance::Outcome::Primary:
        case SingleInstance::Outcome::Unguarded:
            break;
        }
    }
    if (qEnvironmentVariableIsSet("KELVRIN_HAND_OVER_ONLY"))
        return noneRunningStatus;

    PlatformRequest platformRequest;
    if (!choosePlatform(argc, argv, platformRequest)) {
        std::fputs(DisplaySession::isWaylandSession()
                       ? "kelvrin: no X display to show the overlay on (DISPLAY is unset or refuses connections); "
                         "on Wayland the overlay needs XWayland\n"
                       : "kelvrin: no X display to show the overlay on (DISPLAY is unset or refuses connections)\n",
                   stderr);
        return 1;
    }

    // The environment changes here, before any thread of ours runs: setenv
    // and unsetenv race with getenv on other threads (libsecret's among them).
    const bool imageTransportChosen = DisplaySession::preferImagesOverConnection();
    QApplication app(argc, argv);
    DisplaySession::forgetImageTransportChoice(imageTransportChosen);
    if (platformRequest.made)
        DisplaySession::forgetPlatformRequest(platformRequest.before);
    warnAboutNativeWayland();
    // The first keyring read comes soon after the toolkit is up; the bus
    // connection and the Secret Service session it needs open meanwhile.
    LibsecretBackend::connectAhead();
    describeApplication();
    QApplication::setQuitOnLastWindowClosed(false);

    // Taken for good now: an app that started meanwhile is handed over to here.
    SingleInstance instance(dataFolder, qEnvironmentVariable("XDG_RUNTIME_DIR"));
    instance.setLoginRuntimeFolder(loginRuntimeFolder);
    switch (instance.acquire()) {
    case SingleInstance::Outcome::HandedOver:
        reportHandOver(*instance.shownBy());
        return 0;
    case SingleInstance::Outcome::PrimaryNotAnswering:
        QTextStream(stderr) << "kelvrin: " << instance.stopReason() << "\n";
        return 1;
    case SingleInstance::Outcome::Primary:
    case SingleInstance::Outcome::Unguarded:
        break;
    }
    // Older versions left the folder and its files readable by others.
    OwnerOnlyFiles::restrictTree(dataFolder);

    // Termination requests end the app as Quit does. A second request ends
    // the process at once, even when the quit stalls (see UnixSignalWatcher);
    // the quit's own bound ends it otherwise (see QuitDeadline).
    UnixSignalWatcher termination({SIGINT, SIGTERM, SIGHUP});
    AppDelegate *running = nullptr;
    QObject::connect(&termination, &UnixSignalWatcher::signalReceived, &app, [&running](int number) {
        qCInfo(KelvrinLogger::app()) << "Quitting on signal" << number;
        if (running)
            running->requestQuit();
        else
            QCoreApplication::quit();
    });

    ResumeMatchingEngine::install();
    int status = 0;
    {
        AppDelegate::Options options;
        // The run command's stand-in keeps its secret-store items apart from a real sign-in's.
        options.secretKeyPrefix = qEnvironmentVariable("KELVRIN_SECRET_PREFIX");
        options.hotkeys = std::make_unique<HotkeyManager>(GlobalHotkeyBackend::forCurrentSession());
        options.updaterFactory = [](AppDelegate &app) { return app.makeFeedUpdater(NetworkSession::shared()); };
        options.menuBuilder = [](AppDelegate &app) -> std::unique_ptr<MenuBuilder> {
            ShellCommands *commands = &app.commands();
            ShellMenuBuilder::Commands menuCommands;
            menuCommands.openSettings = [commands] { commands->openSettings(); };
            menuCommands.addKnowledgeDocument = [commands] { commands->addKnowledgeDocument(); };
            menuCommands.relaunch = [commands] { commands->confirmAndRelaunch(); };
            menuCommands.quit = [&app] { app.requestQuit(); };
            return std::make_unique<ShellMenuBuilder>(app.model(), app.session(), app.audioManager(),
                                                      app.transcriptionManager(), app.updater(),
                                                      std::move(menuCommands));
        };
        AppDelegate delegate{std::move(options)};
        running = &delegate;
        instance.setOnShowRequested([&delegate] { delegate.showOverlayOnRequest(); });
        instance.setOnActionRequested([&delegate](HotkeyAction action) { delegate.runHotkeyAction(action); });
        delegate.launch();
        status = QApplication::exec();
        QuitDeadline::setExitStatus(status);
        running = nullptr;
        instance.setOnShowRequested({});
        instance.setOnActionRequested({});
    }
    UserDefaults::standard().sync();
    return status;
}
