#pragma once

#include "CompensationIntel.h"
#include "JDAnalysis.h"

#include <QString>

// The plain texts an analysis leaves in the application state.
class AnalysisSummary
{
public:
    AnalysisSummary() = delete;

    // The advice-area summary: challenges, STAR prompts, frameworks (each
    // only when present) and the executive tone, separated by blank lines.
    static QString text(const JDAnalysis &analysis);
    // "Salary: …", "Equity: …", the bonus line (possibly empty), "Context: …".
    static QString compensationText(const CompensationIntel &intel);
};
