#include "SystemTranscriptionClock.h"

#include "CoroutineWake.h"

#include <QTimer>

QCoro::Task<void> SystemTranscriptionClock::sleep(std::chrono::milliseconds duration,
                                                  std::shared_ptr<CancellationFlag> cancel)
{
    if (cancel && cancel->isCancelled())
        co_return;
    CoroutineWake wake;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [wake] { wake.fire(); });
    if (cancel)
        QObject::connect(cancel.get(), &CancellationFlag::cancelled, &timer, [wake] { wake.fire(); });
    timer.start(std::max(duration, std::chrono::milliseconds(0)));
    co_await wake;
}
