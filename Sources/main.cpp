#include <QApplication>
#include <QLoggingCategory>

#include "ResumeMatchingEngine.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvrin"));
    QApplication::setOrganizationDomain(QStringLiteral("kelvrin.com"));
    QApplication::setQuitOnLastWindowClosed(false);
    ResumeMatchingEngine::install();
    return QApplication::exec();
}
