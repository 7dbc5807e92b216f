#include "AdviceAreaChoice.h"

#include <algorithm>
#include <cmath>

AdviceAreaChoice AdviceAreaChoice::evaluate(const Inputs &inputs)
{
    AdviceAreaChoice choice;
    if (AdvisoryRender::isDocument(inputs.advisoryText, inputs.lastAdvisoryMode)) {
        choice.isDocument = true;
        return choice;
    }
    const AdvisoryRender render = AdvisoryRender::parse(inputs.advisoryText).spillingLongHeadline();
    const QString headline = inputs.settledHeadline.value_or(render.headline);
    // Emptiness here means no characters at all: nothing is trimmed.
    if (!headline.isEmpty()) {
        choice.card = HeadlineSlot{headline, HeadlineSlot::Kind::sayThis};
        choice.render = render;
    } else if (inputs.isInterviewPreset && inputs.isShowingCoaching && !inputs.coachingGuidance.isEmpty()) {
        choice.card = HeadlineSlot{inputs.coachingGuidance, HeadlineSlot::Kind::questionDetected};
    } else if (!inputs.realtimeAdvisoryText.isEmpty()) {
        choice.card = HeadlineSlot{inputs.realtimeAdvisoryText, HeadlineSlot::Kind::screenInsight};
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
