#include "AdviceAreaChoice.h"

#include "AnswerCap.h"

#include <algorithm>
#include <cmath>

AdviceAreaChoice AdviceAreaChoice::evaluate(const Inputs &inputs)
{
    AdviceAreaChoice choice;
    const AnswerCap::Parts advice = AnswerCap::split(inputs.advisoryText);
    if (AdvisoryRender::isDocument(inputs.advisoryText, inputs.lastAdvisoryMode)) {
        choice.isDocument = true;
        choice.documentText = advice.answer;
        choice.isCut = advice.isCut;
        return choice;
    }
    const AdvisoryRender render = AdvisoryRender::parse(advice.answer).spillingLongHeadline();
    const QString headline = inputs.settledHeadline.value_or(render.headline);
    // Emptiness here means no characters at all: nothing is trimmed.
    if (!headline.isEmpty()) {
        choice.card = HeadlineSlot{headline, HeadlineSlot::Kind::sayThis};
        choice.render = render;
        choice.isCut = advice.isCut;
    } else if (inputs.isInterviewPreset && inputs.isShowingCoaching && !inputs.coachingGuidance.isEmpty()) {
        choice.card = HeadlineSlot{inputs.coachingGuidance, HeadlineSlot::Kind::questionDetected};
    } else if (!inputs.realtimeAdvisoryText.isEmpty()) {
        const AnswerCap::Parts insight = AnswerCap::split(inputs.realtimeAdvisoryText);
        choice.card = HeadlineSlot{insight.answer, HeadlineSlot::Kind::screenInsight};
        choice.isCut = insight.isCut;
    }
    const bool sayThis = choice.card && choice.card->kind == HeadlineSlot::Kind::sayThis;
    choice.showsThinking = inputs.isGenerating && !sayThis && inputs.advisoryText.isEmpty();
    choice.showsEmptyHint = !choice.card && !inputs.isGenerating && inputs.advisoryText.isEmpty();
    return choice;
}

double AdviceAreaChoice::headlineSize(double a)
{
    if (!std::isfinite(a))
        a = 20;
    if (a <= 16)
        return 16;
    if (a > 28)
        return 28;
    return a;
}

int AdviceAreaChoice::bulletSize(double a)
{
    if (!std::isfinite(a))
        a = 20;
    if (a <= 16)
        return 12;
    // std::round rounds halves away from zero.
    return int(std::round(std::min(a, 28.0) * 0.75));
}
