#include "ResumeMatchingEngine.h"
#include "SelfTestRun.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLoggingCategory>

namespace {

void describeApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Kelvrin"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("kelvrin.com"));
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

    QApplication app(argc, argv);
    describeApplication();
    QApplication::setQuitOnLastWindowClosed(false);
    ResumeMatchingEngine::install();
    return QApplication::exec();
}
