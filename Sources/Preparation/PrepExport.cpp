#include "PrepExport.h"

#include "DateStyles.h"
#include "FileNameCut.h"
#include "TextPrefix.h"

#include <cmath>

QString PrepExport::longDateShortTime(const QDateTime &moment, const QLocale &locale)
{
    return DateStyles::longDate(moment, locale) + QStringLiteral(", ") + DateStyles::shortTime(moment, locale);
}

std::optional<ResumeMatch> PrepExport::matchFor(const InterviewQuestion &question, const QList<ResumeMatch> &matches)
{
    for (const ResumeMatch &match : matches) {
        if (match.question.id() == question.id())
            return match;
    }
    return std::nullopt;
}

int PrepExport::matchPercentage(double relevanceScore)
{
    if (std::isnan(relevanceScore))
        return 0;
    const double percent = std::floor(relevanceScore * 100.0 + 1e-9);
    if (percent <= 0.0)
        return 0;
    if (percent >= 100.0)
        return 100;
    return int(percent);
}

QString PrepExport::categoryColorName(const QString &category)
{
    const QString lowered = category.toLower();
    if (lowered == QLatin1String("technical"))
        return QStringLiteral("blue");
    if (lowered == QLatin1String("leadership"))
        return QStringLiteral("purple");
    if (lowered == QLatin1String("strategy"))
        return QStringLiteral("green");
    if (lowered == QLatin1String("compliance"))
        return QStringLiteral("orange");
    if (lowered == QLatin1String("risk management"))
        return QStringLiteral("red");
    return QStringLiteral("gray");
}

QString PrepExport::interviewPrepFileName()
{
    return QStringLiteral("Interview_Prep.md");
}

QString PrepExport::interviewPrepMarkdown(const QList<InterviewQuestion> &questions,
                                          const std::optional<SalaryGuidance> &guidance,
                                          const QList<ResumeMatch> &matches, const QDateTime &generatedAt,
                                          const QLocale &locale)
{
    QString out;
    const auto line = [&out](const QString &text = QString()) {
        out += text;
        out += QLatin1Char('\n');
    };
    line(QStringLiteral("# Interview Preparation Summary"));
    line();
    line(QStringLiteral("Generated: ") + longDateShortTime(generatedAt, locale));
    line();
    if (!questions.isEmpty()) {
        line(QStringLiteral("## Predicted Questions"));
        line();
        for (qsizetype i = 0; i < questions.size(); ++i) {
            const InterviewQuestion &question = questions.at(i);
            line(QStringLiteral("### %1. [").arg(i + 1) + question.category() + QStringLiteral("] ") + question.question());
            line(QStringLiteral("- **Why this matters**: ") + question.reasoning());
            line(QStringLiteral("- **STAR approach**: ") + question.starApproach());
            if (const auto match = matchFor(question, matches)) {
                line(QStringLiteral("- **Your experience match** (%1%): ").arg(matchPercentage(match->relevanceScore))
                     + match->suggestedResponse);
            }
            line();
        }
    }
    if (guidance) {
        line(QStringLiteral("## Salary Guidance"));
        line();
        line(QStringLiteral("- **Role**: ") + guidance->roleLevel);
        line(QStringLiteral("- **Experience**: ") + guidance->experienceRange);
        line(QStringLiteral("- **Base Range**: ") + guidance->baseRange);
        line(QStringLiteral("- **Equity**: ") + guidance->equityGuidance);
        line();
        line(QStringLiteral("### Negotiation Tips"));
        line();
        for (const QString &tip : guidance->negotiationTips)
            line(QStringLiteral("- ") + tip);
    }
    return out;
}

QString PrepExport::sessionFileName(const QString &title)
{
    // The same characters stand in for "/" and ":" before the cut, so both
    // exports see the same words.
    QString name = title;
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    name.replace(QLatin1Char(':'), QLatin1Char('-'));
    name = FileNameCut::atWordBoundary(name, TextPrefix::characters(name, 30).size());
    while (!name.isEmpty() && name.back().isSpace())
        name.chop(1);
    return name + QStringLiteral("_prep.md");
}

QString PrepExport::sessionMarkdown(const JDSession &session, const QLocale &locale)
{
    QString out;
    out += QStringLiteral("# ") + session.title + QStringLiteral("\n\n");
    out += QStringLiteral("**Date**: ") + longDateShortTime(session.createdAt, locale) + QStringLiteral("\n\n");
    out += QStringLiteral("## Job Description\n\n") + session.rawJobDescription + QStringLiteral("\n\n");
    if (session.companyIntel && !session.companyIntel->isEmpty())
        out += QStringLiteral("## Company Intel\n\n") + *session.companyIntel + QStringLiteral("\n\n");
    if (session.compensationIntel && !session.compensationIntel->isEmpty())
        out += QStringLiteral("## Compensation Intel\n\n") + *session.compensationIntel + QStringLiteral("\n\n");
    const std::optional<JDAnalysis> analysis = session.analysis();
    if (!analysis)
        return out;
    out += QStringLiteral("## Analysis Results\n\n");
    out += QStringLiteral("**Executive Tone**: ") + analysis->executiveTone + QStringLiteral("\n\n");
    out += QStringLiteral("**Company Intel**: ") + analysis->companyIntel + QStringLiteral("\n\n");
    if (!analysis->strategicChallenges.isEmpty()) {
        out += QStringLiteral("### Strategic Challenges\n\n");
        for (const QString &challenge : analysis->strategicChallenges)
            out += QStringLiteral("- ") + challenge + QLatin1Char('\n');
        out += QLatin1Char('\n');
    }
    if (!analysis->regulatoryFrameworks.isEmpty()) {
        out += QStringLiteral("### Regulatory Frameworks\n\n");
        for (const QString &framework : analysis->regulatoryFrameworks)
            out += QStringLiteral("- ") + framework + QLatin1Char('\n');
        out += QLatin1Char('\n');
    }
    if (!analysis->starPrompts.isEmpty()) {
        out += QStringLiteral("### STAR Prompts\n\n");
        for (const STARPrompt &prompt : analysis->starPrompts)
            out += QStringLiteral("- **") + prompt.situation + QStringLiteral("**: ") + prompt.question + QLatin1Char('\n');
        out += QLatin1Char('\n');
    }
    if (!analysis->predictedQuestions.isEmpty()) {
        out += QStringLiteral("### Predicted Interview Questions\n\n");
        for (const InterviewQuestion &question : analysis->predictedQuestions) {
            out += QStringLiteral("#### [") + question.category() + QStringLiteral("] ") + question.question()
                + QLatin1Char('\n');
            out += QStringLiteral("- **Reasoning**: ") + question.reasoning() + QLatin1Char('\n');
            out += QStringLiteral("- **STAR Approach**: ") + question.starApproach() + QStringLiteral("\n\n");
        }
    }
    const CompensationIntel &pay = analysis->compensationIntel;
    out += QStringLiteral("### Compensation Intel\n\n");
    if (pay.salaryRange)
        out += QStringLiteral("- **Salary Range**: ") + *pay.salaryRange + QLatin1Char('\n');
    out += QStringLiteral("- **Equity Mentioned**: ") + (pay.equityMentioned ? QStringLiteral("Yes") : QStringLiteral("No"))
        + QLatin1Char('\n');
    if (pay.bonusStructure)
        out += QStringLiteral("- **Bonus Structure**: ") + *pay.bonusStructure + QLatin1Char('\n');
    out += QStringLiteral("- **Negotiation Context**: ") + pay.negotiationContext + QStringLiteral("\n\n");
    return out;
}
