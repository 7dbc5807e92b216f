#pragma once

#include "TranscriptionClock.h"

// Real time on the monotonic clock, with precise timers.
class SystemTranscriptionClock : public TranscriptionClock
{
public:
    QCoro::Task<void> sleep(std::chrono::milliseconds duration, std::shared_ptr<CancellationFlag> cancel) override;
};
