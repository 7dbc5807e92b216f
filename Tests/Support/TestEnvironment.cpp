#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <limits>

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

std::pair<qint64, qint64> fastestOfEach(int runs, const std::function<qint64()> &first,
                                        const std::function<qint64()> &second)
{
    std::pair<qint64, qint64> fastest{std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()};
    for (int run = 0; run < runs; ++run) {
        fastest.first = std::min(fastest.first, first());
        fastest.second = std::min(fastest.second, second());
    }
    return fastest;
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
