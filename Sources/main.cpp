#include <QApplication>
#include <QLoggingCategory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvrin"));
    QApplication::setOrganizationDomain(QStringLiteral("kelvrin.com"));
    QApplication::setQuitOnLastWindowClosed(false);
    return QApplication::exec();
}
