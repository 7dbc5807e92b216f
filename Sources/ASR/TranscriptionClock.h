#pragma once

#include "CancellationFlag.h"

#include <QCoroTask>

#include <chrono>
#include <memory>

// Every wait of the transcription side (polling, reconnect back-offs, the
// proactive delay, the transcript idle time) goes through a clock, so tests
// can compress or step time.
class TranscriptionClock
{
public:
    virtual ~TranscriptionClock() = default;

    // Ends after `duration`, or as soon as `cancel` is set (at once if it already is).
    virtual QCoro::Task<void> sleep(std::chrono::milliseconds duration, std::shared_ptr<CancellationFlag> cancel) = 0;
};
