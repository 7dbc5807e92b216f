#include "HeldAnalysisService.h"

#include <QCoroSignal>

QCoro::Task<QString> HeldAnalysisService::generateAdvisory(AdvisoryContext)
{
    co_return QString();
}

QCoro::Task<QString> HeldAnalysisService::analyzeJD(QString)
{
    co_return QString();
}

QCoro::Task<JDAnalysis> HeldAnalysisService::analyzeJDStructured(QString jd)
{
    requests.append(jd);
    auto gate = std::make_shared<AnalysisGate>();
    m_gates.append(gate);
    if (!gate->settled)
        co_await qCoro(gate.get(), &AnalysisGate::fired);
    if (gate->error)
        std::rethrow_exception(gate->error);
    co_return *gate->result;
}

void HeldAnalysisService::resolve(int index, const JDAnalysis &analysis)
{
    const auto gate = m_gates.at(index);
    gate->result = analysis;
    gate->settled = true;
    Q_EMIT gate->fired();
}

void HeldAnalysisService::fail(int index, std::exception_ptr error)
{
    const auto gate = m_gates.at(index);
    gate->error = error;
    gate->settled = true;
    Q_EMIT gate->fired();
}
