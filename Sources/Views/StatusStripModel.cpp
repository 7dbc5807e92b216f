#include "StatusStripModel.h"

QString StatusStripModel::reconnectingText()
{
    return QStringLiteral("Reconnecting\u2026");
}

QString StatusStripModel::reconnectingHelp()
{
    return QStringLiteral("The transcription connection dropped \u2014 reconnecting. Coaching may pause briefly.");
}

QString StatusStripModel::issuesText(qsizetype count)
{
    if (count == 1)
        return QStringLiteral("1 issue");
    return QStringLiteral("%1 issues").arg(count);
}

QString StatusStripModel::issuesHelp(const QStringList &errors)
{
    return errors.join(QLatin1Char('\n'));
}

std::optional<QString> StatusStripModel::salaryChip(const CoachingPreset &preset,
                                                    const std::optional<SalaryGuidance> &guidance)
{
    if (!isInterview(preset) || !guidance)
        return std::nullopt;
    return guidance->baseRange;
}

std::optional<DepthLevel> StatusStripModel::depthSuggestion(bool isAutoDepthEnabled,
                                                            std::optional<DepthLevel> suggested, DepthLevel current)
{
    if (!isAutoDepthEnabled || !suggested || *suggested == current)
        return std::nullopt;
    return suggested;
}

QString StatusStripModel::depthSuggestionText(const CoachingPreset &preset, DepthLevel level)
{
    return QStringLiteral("Switch to ") + preset.label(level).shortLabel;
}

QString StatusStripModel::presetDepthText(const CoachingPreset &preset, DepthLevel depth)
{
    return preset.name + QStringLiteral(" \u00B7 ") + preset.label(depth).shortLabel;
}

QString StatusStripModel::presetDepthHelp(const CoachingPreset &preset, DepthLevel depth)
{
    return preset.name + QStringLiteral(" preset \u00B7 ") + preset.label(depth).full
        + QStringLiteral(" \u2014 click to switch");
}

bool StatusStripModel::isInterview(const CoachingPreset &preset)
{
    return preset.id == CoachingPreset::interview().id;
}

QString StatusStripModel::presetPickerTitle()
{
    return QStringLiteral("Preset");
}

QString StatusStripModel::detailPickerTitle()
{
    return QStringLiteral("Detail");
}

CoachingPreset StatusStripModel::presetForChoice(const QString &id)
{
    return CoachingPreset::resolved(id).value_or(CoachingPreset::general());
}
