#include "SelfTestRun.h"

#include "AdvisoryManager.h"
#include "AppModel.h"
#include "AudioCaptureManager.h"
#include "DiagnosticManager.h"
#include "KelvrinLogger.h"
#include "KnowledgeService.h"
#include "TranscriptionManager.h"

#include <cstring>

bool SelfTestRun::isRequested(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--test") == 0)
            return true;
    }
    return false;
}

int SelfTestRun::run()
{
    AppModel model;
    AudioCaptureManager audioCapture;
    TranscriptionManager transcription;
    AdvisoryManager &advisory = AdvisoryManager::shared();
    advisory.setModel(&model);

    DiagnosticManager::runAllTests();
    const QString knowledge = KnowledgeService::shared().getKnowledge(std::nullopt, {});
    qCInfo(KelvrinLogger::diagnostics()).noquote()
        << QStringLiteral("Knowledge verified (%1 bytes)").arg(knowledge.toUtf8().size());

    advisory.setModel(nullptr);
    return 0;
}
