#pragma once

#include "AdvisoryService.h"
#include "AdvisoryStream.h"

#include <QList>

#include <memory>

// An advice client whose replies the test writes piece by piece: every
// request is recorded with its stream.
class RecordingAdvisoryService : public AdvisoryService
{
public:
    QCoro::Task<QString> generateAdvisory(AdvisoryContext context) override;
    std::shared_ptr<AdvisoryStream> generateAdvisoryStream(const AdvisoryContext &context) override;
    QCoro::Task<QString> analyzeJD(QString jd) override;
    QCoro::Task<JDAnalysis> analyzeJDStructured(QString jd) override;

    QList<AdvisoryContext> contexts;
    QList<std::shared_ptr<AdvisoryStream>> streams;
};
