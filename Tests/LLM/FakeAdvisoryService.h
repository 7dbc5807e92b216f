#pragma once

#include "AdvisoryService.h"

#include <QList>

#include <exception>
#include <functional>
#include <memory>

// An advice client whose streams the test drives by hand.
class FakeAdvisoryService : public AdvisoryService
{
public:
    QCoro::Task<QString> generateAdvisory(AdvisoryContext context) override;
    std::shared_ptr<AdvisoryStream> generateAdvisoryStream(const AdvisoryContext &context) override;
    QCoro::Task<QString> analyzeJD(QString jd) override;
    QCoro::Task<JDAnalysis> analyzeJDStructured(QString jd) override;

    // Every context asked for, and its stream, in order.
    QList<AdvisoryContext> contexts;
    QList<std::shared_ptr<AdvisoryStream>> streams;
    std::shared_ptr<AdvisoryStream> last() const { return streams.isEmpty() ? nullptr : streams.last(); }

    // What the analyses answer; a set error is thrown instead.
    QString analysisText = QStringLiteral("analysis");
    JDAnalysis structured;
    std::exception_ptr analysisError;
    // Called while an analysis runs (to look at the manager mid-flight).
    std::function<void()> duringAnalysis;
};
