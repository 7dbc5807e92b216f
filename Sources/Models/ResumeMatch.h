#pragma once

#include "ExperienceEntry.h"
#include "InterviewQuestion.h"

#include <QString>

// A predicted interview question paired with the resume experience that best
// answers it. Produced by the resume matcher of the coaching engine; the
// application state holds a list of them for the question-prediction view.
struct ResumeMatch
{
    InterviewQuestion question;
    ExperienceEntry experience;
    double relevanceScore = 0.0;
    QString suggestedResponse;
};
