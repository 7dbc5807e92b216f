#pragma once

#include "AdvisoryService.h"

#include <optional>

// In-process stand-in for the advice service with canned answers.
class MockAdvisoryService : public AdvisoryService
{
public:
    QCoro::Task<QString> generateAdvisory(AdvisoryContext context) override;
    QCoro::Task<QString> analyzeJD(QString jd) override;
    QCoro::Task<JDAnalysis> analyzeJDStructured(QString jd) override;

    static JDAnalysis cannedAnalysis();

    QString mockResponse;
    bool shouldFail = false;
    std::optional<AdvisoryContext> lastContext;
    int callCount = 0;
};
