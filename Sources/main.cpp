#include "AppDelegate.h"
#include "DisplaySession.h"
#include "KelvrinLogger.h"
#include "KelvrinMigration.h"
#include "ResumeMatchingEngine.h"
#include "SelfTestRun.h"
#include "SingleInstance.h"
#include "UnixSignalWatcher.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTextStream>

#include <csignal>
#include <cstdio>

namespace {

void describeApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Kelvrin"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("kelvrin.com"));
}

// The panel places itself and stays on top, which only X11 lets a window do:
// under Wayland the app runs on XWayland. A platform chosen by the caller
// (tests use "offscreen") is kept.
bool choosePlatform()
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return true;
    if (!DisplaySession::hasX11Display())
        return false;
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // Decided before any GUI object exists: the self-test needs no display.
    if (SelfTestRun::isRequested(argc, argv)) {
        QCoreApplication app(argc, argv);
        describeApplication();
        ResumeMatchingEngine::install();
        return SelfTestRun::run();
    }

    if (!choosePlatform()) {
        std::fputs("kelvrin: no X display to show the overlay on (DISPLAY is unset or refuses connections)\n",
                   stderr);
        return 1;
    }

    QApplication app(argc, argv);
    describeApplication();
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance(KelvrinMigration::applicationSupportDirectory());
    switch (instance.acquire()) {
    case SingleInstance::Outcome::HandedOver:
        return 0;
    case SingleInstance::Outcome::PrimaryNotAnswering:
        QTextStream(stderr) << "kelvrin: another instance holds " << instance.lockPath()
                            << " but did not answer within 2 s\n";
        return 1;
    case SingleInstance::Outcome::Failed:
        QTextStream(stderr) << "kelvrin: " << instance.errorText() << "\n";
        return 1;
    case SingleInstance::Outcome::Primary:
        break;
    }

    // Termination requests end the app as Quit does: the event loop returns
    // and everything is torn down in order.
    UnixSignalWatcher termination({SIGINT, SIGTERM, SIGHUP});
    QObject::connect(&termination, &UnixSignalWatcher::signalReceived, &app, [](int number) {
        qCInfo(KelvrinLogger::app()) << "Quitting on signal" << number;
        QCoreApplication::quit();
    });

    ResumeMatchingEngine::install();
    int status = 0;
    {
        AppDelegate delegate{AppDelegate::Options{}};
        instance.setOnShowRequested([&delegate] { delegate.showOverlayOnRequest(); });
        delegate.launch();
        status = QApplication::exec();
        instance.setOnShowRequested({});
    }
    UserDefaults::standard().sync();
    return status;
}
