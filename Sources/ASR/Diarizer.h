#pragma once

// Hook for telling speakers on one channel apart. Nothing calls it yet; the
// transcription manager holds the no-op one.
class Diarizer
{
public:
    virtual ~Diarizer() = default;
};
