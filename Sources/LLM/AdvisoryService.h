#pragma once

#include "AdvisoryContext.h"
#include "AdvisoryStream.h"
#include "JDAnalysis.h"

#include <QCoroTask>
#include <QString>

#include <memory>

// The advice client as the coaching engine sees it.
class AdvisoryService
{
public:
    virtual ~AdvisoryService();

    // The whole answer for a context as one text.
    virtual QCoro::Task<QString> generateAdvisory(AdvisoryContext context) = 0;
    // Returns at once; the answer's pieces arrive on the stream. By default the
    // whole answer of generateAdvisory() arrives as one piece.
    virtual std::shared_ptr<AdvisoryStream> generateAdvisoryStream(const AdvisoryContext &context);
    // Free-text analysis of a job description.
    virtual QCoro::Task<QString> analyzeJD(QString jd) = 0;
    // Structured analysis of a job description.
    virtual QCoro::Task<JDAnalysis> analyzeJDStructured(QString jd) = 0;
};
