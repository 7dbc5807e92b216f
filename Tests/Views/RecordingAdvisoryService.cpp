#include "RecordingAdvisoryService.h"

QCoro::Task<QString> RecordingAdvisoryService::generateAdvisory(AdvisoryContext)
{
    co_return QString();
}

std::shared_ptr<AdvisoryStream> RecordingAdvisoryService::generateAdvisoryStream(const AdvisoryContext &context)
{
    contexts.append(context);
    streams.append(AdvisoryStream::create());
    return streams.last();
}

QCoro::Task<QString> RecordingAdvisoryService::analyzeJD(QString)
{
    co_return QString();
}

QCoro::Task<JDAnalysis> RecordingAdvisoryService::analyzeJDStructured(QString)
{
    co_return JDAnalysis{};
}
