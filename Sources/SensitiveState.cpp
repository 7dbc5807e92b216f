#include "SensitiveState.h"

#include "AppModel.h"

void SensitiveState::clear(AppModel &model)
{
    model.setAdvisoryText(QString());
    // A notice can name a file or quote a server.
    model.dismissAdvisoryNotice();
    model.setLastAdvisoryMode(std::nullopt);
    model.setRealtimeAdvisoryText(QString());
    model.setFollowUpText(QString());
    model.setInputText(QString());
    model.setDetectedQuestion(QString());
    model.setCoachingGuidance(QString());
    model.setMatchedQuestion(std::nullopt);
    model.setIsShowingCoaching(false);
    model.setSuggestedDepth(std::nullopt);
    model.setDepthSuggestionReason(QString());
    model.setIsTranscriptPanelVisible(false);
    model.setPanicToken(model.panicToken() + 1);
}
