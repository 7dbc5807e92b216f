#pragma once

#include "AdvisoryMode.h"
#include "AdvisoryRender.h"
#include "HeadlineSlot.h"

#include <QString>

#include <optional>

// What the advice area shows for the current state: the answer as a Markdown
// document, or up to two elements (the thinking indicator, then one card or
// the empty-state hint). Notices of the app's own show apart, above the
// answer (AdviceNoticeView). Pure; evaluated on every change of its inputs.
struct AdviceAreaChoice
{
    struct Inputs
    {
        QString advisoryText{};
        std::optional<AdvisoryMode> lastAdvisoryMode{};
        // The settled headline of the answer now streaming, when it belongs to it.
        std::optional<QString> settledHeadline{};
        bool isInterviewPreset = false;
        bool isShowingCoaching = false;
        QString coachingGuidance{};
        QString realtimeAdvisoryText{};
        bool isGenerating = false;
    };

    bool isDocument = false;
    // The Markdown of the document: the answer without a cut note.
    QString documentText;
    std::optional<HeadlineSlot> card;
    // Bullets and detail of the "SAY THIS" card.
    std::optional<AdvisoryRender> render;
    // The document or card shows an answer cut at the answer cap: the
    // document and the card hold the answer alone, and the note that says
    // so shows apart, under them.
    bool isCut = false;
    bool showsThinking = false;
    bool showsEmptyHint = false;

    static AdviceAreaChoice evaluate(const Inputs &inputs);

    // Font sizes from the "answerFontSize" setting (a non-finite one counts as 20).
    static double headlineSize(double answerFontSize);
    static int bulletSize(double answerFontSize);
};
