#include "FakeAdvisoryService.h"

QCoro::Task<QString> FakeAdvisoryService::generateAdvisory(AdvisoryContext context)
{
    Q_UNUSED(context);
    co_return QStringLiteral("whole");
}

std::shared_ptr<AdvisoryStream> FakeAdvisoryService::generateAdvisoryStream(const AdvisoryContext &context)
{
    contexts.append(context);
    streams.append(AdvisoryStream::create());
    return streams.last();
}

QCoro::Task<QString> FakeAdvisoryService::analyzeJD(QString jd)
{
    Q_UNUSED(jd);
    if (duringAnalysis)
        duringAnalysis();
    if (analysisError)
        std::rethrow_exception(analysisError);
    QString text = analysisText; // a copy: GCC 12 moves from a member named in co_return
    co_return text;
}

QCoro::Task<JDAnalysis> FakeAdvisoryService::analyzeJDStructured(QString jd)
{
    Q_UNUSED(jd);
    if (duringAnalysis)
        duringAnalysis();
    if (analysisError)
        std::rethrow_exception(analysisError);
    JDAnalysis analysis = structured;
    co_return analysis;
}
