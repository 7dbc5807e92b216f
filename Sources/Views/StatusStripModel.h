#pragma once

#include "CoachingPreset.h"
#include "DepthLevel.h"
#include "SalaryGuidance.h"

#include <QString>
#include <QStringList>

#include <optional>

// The texts and conditions of the status strip's chips and of its preset and
// depth menu. Pure.
class StatusStripModel
{
public:
    StatusStripModel() = delete;

    static QString reconnectingText();
    static QString reconnectingHelp();

    // "1 issue", else the count followed by " issues".
    static QString issuesText(qsizetype count);
    // One error per line, in list order.
    static QString issuesHelp(const QStringList &errors);

    // The salary range, shown only with the interview preset.
    static std::optional<QString> salaryChip(const CoachingPreset &preset,
                                             const std::optional<SalaryGuidance> &guidance);

    // The level to suggest, while automatic depth is on and it differs from the current one.
    static std::optional<DepthLevel> depthSuggestion(bool isAutoDepthEnabled, std::optional<DepthLevel> suggested,
                                                     DepthLevel current);
    // "Switch to " and the preset's short label of the level.
    static QString depthSuggestionText(const CoachingPreset &preset, DepthLevel level);

    // The preset's name, " · " and the short label of the depth.
    static QString presetDepthText(const CoachingPreset &preset, DepthLevel depth);
    static QString presetDepthHelp(const CoachingPreset &preset, DepthLevel depth);
    static bool isInterview(const CoachingPreset &preset);

    static QString presetPickerTitle();
    static QString detailPickerTitle();
    // The preset a menu choice selects; the general one for an unknown id.
    static CoachingPreset presetForChoice(const QString &id);
};
