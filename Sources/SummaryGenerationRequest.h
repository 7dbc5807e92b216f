#pragma once

#include "AdvisoryContext.h"
#include "CoachingPreset.h"
#include "DepthLevel.h"

#include <QString>

class AppModel;

// The input of one meeting-minutes generation: the transcript and what the
// state holds for the prompt at the moment the request is made.
struct SummaryGenerationRequest
{
    QString transcript;
    DepthLevel depth = DepthLevel::engineer;
    CoachingPreset preset;
    QString jobDescription;
    QString companyIntel;
    QString compensationIntel;
    QString resumeContent;

    static SummaryGenerationRequest make(const QString &transcript, const AppModel &model);
    // The summary-mode advice context of the request (no query, no screenshot).
    AdvisoryContext advisoryContext() const;
};
