#include "AdvisoryMode.h"

#include <array>
#include <utility>

namespace {
const std::array<std::pair<AdvisoryMode, const char *>, 5> RawValues = {{
    {AdvisoryMode::realtime, "realtime"},
    {AdvisoryMode::whatShouldISay, "response"},
    {AdvisoryMode::followUp, "followup"},
    {AdvisoryMode::summary, "summary"},
    {AdvisoryMode::jobanalysis, "jobanalysis"},
}};
}

QString advisoryModeRawValue(AdvisoryMode mode)
{
    for (const auto &[value, raw] : RawValues) {
        if (value == mode)
            return QString::fromLatin1(raw);
    }
    return {};
}

std::optional<AdvisoryMode> advisoryModeFromRawValue(const QString &raw)
{
    for (const auto &[value, text] : RawValues) {
        if (raw == QLatin1String(text))
            return value;
    }
    return std::nullopt;
}
