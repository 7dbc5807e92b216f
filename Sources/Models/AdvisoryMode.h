#pragma once

#include <QString>

#include <optional>

// What a generation is for. The raw value travels to the backend and is the
// query of an interview log when the user typed none. The coaching engine
// refers to it as AdvisoryContext::AdvisoryMode.
enum class AdvisoryMode {
    realtime,
    whatShouldISay,
    followUp,
    summary,
    jobanalysis,
};

// "realtime", "response", "followup", "summary" or "jobanalysis".
QString advisoryModeRawValue(AdvisoryMode mode);
// Case-sensitive; none for any other text.
std::optional<AdvisoryMode> advisoryModeFromRawValue(const QString &raw);
