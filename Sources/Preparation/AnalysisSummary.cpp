#include "AnalysisSummary.h"

#include <QStringList>

QString AnalysisSummary::text(const JDAnalysis &analysis)
{
    QStringList sections;
    if (!analysis.strategicChallenges.isEmpty()) {
        QStringList lines;
        for (qsizetype i = 0; i < analysis.strategicChallenges.size(); ++i)
            lines << QStringLiteral("%1. %2").arg(i + 1).arg(analysis.strategicChallenges.at(i));
        sections << QStringLiteral("[STRATEGIC CHALLENGES]\n") + lines.join(QLatin1Char('\n'));
    }
    if (!analysis.starPrompts.isEmpty()) {
        QStringList lines;
        for (const STARPrompt &prompt : analysis.starPrompts)
            lines << QStringLiteral("- ") + prompt.situation + QStringLiteral(": ") + prompt.question;
        sections << QStringLiteral("[STAR PROMPTS]\n") + lines.join(QLatin1Char('\n'));
    }
    if (!analysis.regulatoryFrameworks.isEmpty())
        sections << QStringLiteral("[REGULATORY MAPPING]\n") + analysis.regulatoryFrameworks.join(QStringLiteral(", "));
    sections << QStringLiteral("[EXECUTIVE TONE]\n") + analysis.executiveTone;
    return sections.join(QStringLiteral("\n\n"));
}

QString AnalysisSummary::compensationText(const CompensationIntel &intel)
{
    return QStringLiteral("Salary: ") + intel.salaryRange.value_or(QString()) + QLatin1Char('\n')
        + QStringLiteral("Equity: ") + (intel.equityMentioned ? QStringLiteral("Yes") : QStringLiteral("Not mentioned"))
        + QLatin1Char('\n') + intel.bonusStructure.value_or(QString()) + QLatin1Char('\n') + QStringLiteral("Context: ")
        + intel.negotiationContext;
}
