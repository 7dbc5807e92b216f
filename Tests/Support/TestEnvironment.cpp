#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTimer>

namespace TestEnvironment {

QString tempRoot()
{
    return qEnvironmentVariable("KELVRIN_TEST_TMP");
}

bool processHasEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) == "Z";
}

bool waitUntil(const std::function<bool()> &predicate, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    // Blocks in the event loop between checks instead of spinning: the timer
    // bounds each wait, so a condition changed outside any event is still seen.
    QTimer tick;
    tick.start(5);
    while (!predicate()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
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
