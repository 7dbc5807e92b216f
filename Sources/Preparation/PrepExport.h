#pragma once

#include "InterviewQuestion.h"
#include "JDSession.h"
#include "ResumeMatch.h"
#include "SalaryGuidance.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

// The Markdown exports of the preparation screens and the small rules the
// interview-preparation sheet shares with them.
class PrepExport
{
public:
    PrepExport() = delete;

    // "Interview_Prep.md": the predicted questions with their matches and the
    // salary guidance (research links are not exported).
    static QString interviewPrepMarkdown(const QList<InterviewQuestion> &questions,
                                         const std::optional<SalaryGuidance> &guidance,
                                         const QList<ResumeMatch> &matches, const QDateTime &generatedAt,
                                         const QLocale &locale = QLocale());
    static QString interviewPrepFileName();

    // A saved session with its stored analysis.
    static QString sessionMarkdown(const JDSession &session, const QLocale &locale = QLocale());
    // The title with "/" and ":" made "-", its first 30 characters ending at a
    // word boundary (FileNameCut), then "_prep.md".
    static QString sessionFileName(const QString &title);

    // The locale's long date and short time, e.g. "December 12, 2026, 3:04 PM".
    static QString longDateShortTime(const QDateTime &moment, const QLocale &locale = QLocale());

    // The first match of the question (by id), if any.
    static std::optional<ResumeMatch> matchFor(const InterviewQuestion &question, const QList<ResumeMatch> &matches);
    // ⌊score × 100 + 1e-9⌋ (0.7 + 0.2 shows 90), NaN as 0, within 0…100.
    static int matchPercentage(double relevanceScore);
    // The badge colour of a category: blue, purple, green, orange, red, else gray.
    static QString categoryColorName(const QString &category);
};
