#pragma once

#include "ResumeMatching.h"

// The coaching engine's resume parser and matcher, as the application state
// reaches them for its resume matches.
class ResumeMatchingEngine : public ResumeMatching
{
public:
    QList<ExperienceEntry> parse(const QString &resume) const override;
    QList<ResumeMatch> matchExperiences(const QList<ExperienceEntry> &resumeEntries,
                                        const QList<InterviewQuestion> &questions) const override;

    // Makes the application state use this engine; call once at start-up.
    static void install();
};
