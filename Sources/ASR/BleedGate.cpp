#include "BleedGate.h"

#include "KelvrinLogger.h"

#include <algorithm>
#include <cmath>

float BleedGate::rms(std::span<const float> samples, std::int64_t length)
{
    if (length <= 0)
        return 0.0f;
    // Eight running sums, so the compiler can keep them in one vector register.
    float partial[8] = {};
    const std::size_t whole = samples.size() / 8 * 8;
    for (std::size_t i = 0; i < whole; i += 8) {
        for (std::size_t k = 0; k < 8; ++k)
            partial[k] += samples[i + k] * samples[i + k];
    }
    float sum = 0.0f;
    for (const float p : partial)
        sum += p;
    for (std::size_t i = whole; i < samples.size(); ++i)
        sum += samples[i] * samples[i];
    // Samples missing from a window count as zeros.
    return std::sqrt(sum / float(length));
}

float BleedGate::systemLoudness(std::int64_t chunkStart, std::span<const float> system, std::int64_t systemStart)
{
    const std::int64_t systemEnd = systemStart + std::int64_t(system.size());
    float loudest = 0.0f;
    for (const std::int64_t windowStart : {chunkStart - WindowLength, chunkStart, chunkStart + WindowLength}) {
        const std::int64_t from = std::max(windowStart, systemStart);
        const std::int64_t to = std::min(windowStart + WindowLength, systemEnd);
        const float level = from < to
            ? rms(system.subspan(std::size_t(from - systemStart), std::size_t(to - from)), WindowLength)
            : 0.0f;
        loudest = std::max(loudest, level);
    }
    return loudest;
}

bool BleedGate::isBleed(float micLoudness, float systemLoudness, bool routeIsSpeakers)
{
    // Written so that a NaN anywhere makes the chunk clean.
    return routeIsSpeakers && systemLoudness >= SystemFloor && micLoudness < MicCeiling
        && micLoudness < Ratio * systemLoudness;
}

bool BleedGate::process(std::vector<float> &chunk, std::int64_t chunkStart, std::span<const float> system,
                        std::int64_t systemStart, bool routeIsSpeakers)
{
    const float systemLevel = systemLoudness(chunkStart, system, systemStart);
    const float micLevel = rms(chunk, std::int64_t(chunk.size()));
    if (isBleed(micLevel, systemLevel, routeIsSpeakers)) {
        ++m_bleedRun;
        m_cleanRun = 0;
        if (m_bleedRun >= EngageAfter && !m_engaged) {
            m_engaged = true;
            qCDebug(KelvrinLogger::transcription, "Bleed gate %s (mic)", "engaged");
        }
    } else {
        ++m_cleanRun;
        m_bleedRun = 0;
        if (m_engaged) {
            m_engaged = false;
            qCDebug(KelvrinLogger::transcription, "Bleed gate %s (mic)", "released");
        }
    }
    if (m_engaged)
        std::fill(chunk.begin(), chunk.end(), 0.0f);
    return m_engaged;
}

void BleedGate::reset()
{
    m_engaged = false;
    m_bleedRun = 0;
    m_cleanRun = 0;
}
