#pragma once

#include "ExperienceEntry.h"
#include "InterviewQuestion.h"
#include "ResumeMatch.h"

#include <QList>
#include <QSet>
#include <QString>

// Pairs each predicted interview question with the resume experience that best
// supports an answer (keyword overlap plus a small bonus for quantified
// achievements) and outlines a STAR answer for the pair. No network, no model.
class ResumeMatchService
{
public:
    using Match = ::ResumeMatch;

    // At most one match per question, best first; equal scores keep question order.
    static QList<Match> matchExperiences(const QList<ExperienceEntry> &resumeEntries,
                                         const QList<InterviewQuestion> &questions);

    // The question-side keywords: words of 3+ characters that are security
    // terms or have 5+ characters.
    static QSet<QString> extractKeywords(const QString &text);
    // Markdown outline: Situation, Task, then metrics and frameworks when present.
    static QString buildSTARHint(const InterviewQuestion &question, const ExperienceEntry &entry);
};
