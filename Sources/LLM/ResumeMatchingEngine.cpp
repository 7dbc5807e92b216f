#include "ResumeMatchingEngine.h"

#include "ResumeMatchService.h"
#include "ResumeParser.h"

#include <memory>

QList<ExperienceEntry> ResumeMatchingEngine::parse(const QString &resume) const
{
    return ResumeParser::parse(resume);
}

QList<ResumeMatch> ResumeMatchingEngine::matchExperiences(const QList<ExperienceEntry> &resumeEntries,
                                                          const QList<InterviewQuestion> &questions) const
{
    return ResumeMatchService::matchExperiences(resumeEntries, questions);
}

void ResumeMatchingEngine::install()
{
    ResumeMatching::install(std::make_shared<ResumeMatchingEngine>());
}
