#pragma once

#include "ExperienceEntry.h"
#include "InterviewQuestion.h"
#include "ResumeMatch.h"

#include <QList>
#include <QString>

#include <memory>

// How the application state reaches the resume parser and matcher, which are
// built with the coaching engine (a later library). The app installs an
// implementation at start-up; until then resume matching yields no matches.
class ResumeMatching
{
public:
    virtual ~ResumeMatching() = default;

    // The experiences found in the resume text; the empty text gives none.
    virtual QList<ExperienceEntry> parse(const QString &resume) const = 0;
    // At most one match per question, sorted by relevance, highest first.
    virtual QList<ResumeMatch> matchExperiences(const QList<ExperienceEntry> &resumeEntries,
                                                const QList<InterviewQuestion> &questions) const = 0;

    // The installed implementation, or nullptr when none is installed yet.
    static ResumeMatching *installed();
    // The same, held: for work that outlives a change of the installed one.
    static std::shared_ptr<ResumeMatching> installedShared();
    // Installs the implementation; nullptr removes it again.
    static void install(std::shared_ptr<ResumeMatching> matching);
};
