#pragma once

#include "AdvisoryService.h"

#include <QList>
#include <QObject>

#include <exception>
#include <memory>
#include <optional>

// Fires once the test settles a held analysis.
class AnalysisGate : public QObject
{
    Q_OBJECT

public:
    std::optional<JDAnalysis> result;
    std::exception_ptr error;
    bool settled = false;

Q_SIGNALS:
    void fired();
};

// An advice service whose structured analyses wait until the test answers
// each of them, so a test can replace a run or close the sheet mid-task.
class HeldAnalysisService : public AdvisoryService
{
public:
    QCoro::Task<QString> generateAdvisory(AdvisoryContext context) override;
    QCoro::Task<QString> analyzeJD(QString jd) override;
    QCoro::Task<JDAnalysis> analyzeJDStructured(QString jd) override;

    // The texts asked for, in order.
    QList<QString> requests;

    void resolve(int index, const JDAnalysis &analysis);
    void fail(int index, std::exception_ptr error);

private:
    QList<std::shared_ptr<AnalysisGate>> m_gates;
};
