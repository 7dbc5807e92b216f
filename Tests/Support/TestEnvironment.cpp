#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>

namespace TestEnvironment {

QString tempRoot()
{
    return qEnvironmentVariable("KELVRIN_TEST_TMP");
}

bool waitUntil(const std::function<bool()> &predicate, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    while (!predicate()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

QString sourcePath(const QString &relative)
{
#ifdef KELVRIN_SOURCE_DIR
    return QDir(QStringLiteral(KELVRIN_SOURCE_DIR)).filePath(relative);
#else
    return relative;
#endif
}

} // namespace TestEnvironment
