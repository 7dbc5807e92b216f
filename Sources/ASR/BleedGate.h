#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Keeps the other side's voices, heard by the microphone through the
// speakers, from being transcribed a second time under the user's label.
// While microphone chunks carry only speaker bleed (quiet microphone, loud
// system audio around the same moment, output on speakers), it sends silence
// instead. One gate per microphone streaming loop.
class BleedGate
{
public:
    static constexpr std::int64_t WindowLength = 2400;
    static constexpr float SystemFloor = 0.01f;
    static constexpr float MicCeiling = 0.1f;
    static constexpr float Ratio = 0.4f;
    static constexpr int EngageAfter = 2;

    // Updates the gate with one microphone chunk starting at absolute index
    // `chunkStart` and zeroes it while the gate is engaged. `system` holds the
    // system-audio samples from absolute index `systemStart` on, read together
    // with the chunk. Returns whether the chunk was replaced by silence.
    bool process(std::vector<float> &chunk, std::int64_t chunkStart, std::span<const float> system,
                 std::int64_t systemStart, bool routeIsSpeakers);
    // Back to released with both counters at zero.
    void reset();

    bool isEngaged() const { return m_engaged; }

    // Loudest of the three system windows before, at and after the chunk;
    // parts outside the captured samples count as silence.
    static float systemLoudness(std::int64_t chunkStart, std::span<const float> system, std::int64_t systemStart);
    static float rms(std::span<const float> samples, std::int64_t length);
    static bool isBleed(float micLoudness, float systemLoudness, bool routeIsSpeakers);

private:
    bool m_engaged = false;
    int m_bleedRun = 0;
    int m_cleanRun = 0;
};
