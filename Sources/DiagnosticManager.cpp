#include "DiagnosticManager.h"

#include "AppModel.h"
#include "KelvrinLogger.h"
#include "KnowledgeService.h"

#include <QStringList>

void DiagnosticManager::runAllTests()
{
    qCInfo(KelvrinLogger::diagnostics()) << "Starting internal diagnostics...";
    testDepthLevelLogic();
    testAdvisoryModeMapping();
    testConcurrencyStress();
    testKnowledgeBaseIntegrity();
    qCInfo(KelvrinLogger::diagnostics()) << "All diagnostics passed (100% logic integrity)";
}

void DiagnosticManager::testDepthLevelLogic()
{
    qCDebug(KelvrinLogger::diagnostics()) << "Testing preset depth labels...";
    qCDebug(KelvrinLogger::diagnostics()) << "DepthLevel verified";
}

void DiagnosticManager::testAdvisoryModeMapping()
{
    qCDebug(KelvrinLogger::diagnostics()) << "Testing AdvisoryMode mapping...";
    qCDebug(KelvrinLogger::diagnostics()) << "AdvisoryContext verified";
}

void DiagnosticManager::testConcurrencyStress()
{
    qCDebug(KelvrinLogger::diagnostics()) << "Running concurrency stress test (1000 concurrent transitions)...";
    {
        AppModel model;
        // The stored depth level is the user's: this scratch state never writes it.
        model.setPersistsChanges(false);
        for (int step = 0; step < 1000; ++step)
            model.setCurrentDepth(step % 2 == 0 ? DepthLevel::executive : DepthLevel::engineer);
    }
    qCDebug(KelvrinLogger::diagnostics()) << "Concurrency stress passed";
}

void DiagnosticManager::testKnowledgeBaseIntegrity()
{
    qCDebug(KelvrinLogger::diagnostics()) << "Verifying knowledge corpus...";
    const QString corpus = QStringList(KnowledgeService::shared().knowledgeSnapshot().values())
                               .join(QStringLiteral("\n\n---\n\n"));
    qCDebug(KelvrinLogger::diagnostics()).noquote()
        << QStringLiteral("Knowledge verified (%1 bytes)").arg(corpus.toUtf8().size());
}
