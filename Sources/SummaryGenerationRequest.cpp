#include "SummaryGenerationRequest.h"

#include "AppModel.h"

SummaryGenerationRequest SummaryGenerationRequest::make(const QString &transcript, const AppModel &model)
{
    SummaryGenerationRequest request;
    request.transcript = transcript;
    request.depth = model.currentDepth();
    request.preset = model.currentPreset();
    request.jobDescription = model.jobDescription();
    request.companyIntel = model.companyIntel();
    request.compensationIntel = model.compensationIntel();
    request.resumeContent = model.resumeContent();
    return request;
}

AdvisoryContext SummaryGenerationRequest::advisoryContext() const
{
    return AdvisoryContext(transcript, std::nullopt, depth, AdvisoryMode::summary, preset, jobDescription,
                           companyIntel, compensationIntel, resumeContent);
}
