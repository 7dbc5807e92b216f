#include "AdvisoryContext.h"

#include "KnowledgeService.h"
#include "PromptText.h"

#include <utility>

namespace {

// The prompt texts are the product's behaviour: keep them character for character.
const QString kIntro = QString::fromUtf16(u"You are acting as an expert real-time coaching system for the user during a live call.\nYour role is to provide immediate, authoritative lines the user can say verbatim or adapt.\n\n## Persona\n");
const QString kKnowledgeHeading = QString::fromUtf16(u"## Knowledge Base (dynamically retrieved)\n");
const QString kDetailHeading = QString::fromUtf16(u"\n\n## Current Detail Level: ");
const QString kCalibrate = QString::fromUtf16(u". Calibrate granularity accordingly:\n");
const QString kPrinciples = QString::fromUtf16(u"\n\n## Response Principles\n1. AUTHORITY: Be direct and confident. No hedging.\n2. PRECISION: Use concrete names, numbers, and terms from the conversation; never invent facts.\n");
const QString kCodingPrinciple = QString::fromUtf16(u"3. CODING-CAPTURE FORMAT (CRITICAL): This is an Interview-preset \"ask about screen\" capture. Decide from the screenshot itself which of the two arms below applies — there is no separate classifier, you are the classifier:\n   IF a coding/algorithm problem is visible on screen: respond with a brief approach (1-3 short bullets), then a fenced code block (```language, infer the language from the screenshot; default to Python if ambiguous) with inline comments solving it, then exactly one line \"Time: O(...)  Space: O(...)\". Optionally show brute-force then optimal if both are short.\n   OTHERWISE (e.g. a system-design diagram, a resume review, a behavioral question on screen): ignore the coding format entirely and fall back to the glanceable format instead — FIRST LINE = the exact sentence to say, max 25 words, first person, no preamble, no markdown heading, then up to 3 dash bullets, optional deeper detail only after a blank line.");
const QString kGlanceablePrinciple = QString::fromUtf16(u"3. GLANCEABLE STRUCTURE (CRITICAL): The user is mid-call with ~2 seconds to read.\n   FIRST LINE = the exact sentence to say, max 25 words, first person, no preamble, no markdown heading.\n   Then up to 3 dash bullets (one short clause each).\n   Optional deeper detail only after a blank line.");
const QString kStructurePrinciple = QString::fromUtf16(u"3. STRUCTURE: Follow the format requested in the user prompt exactly (headings, bullets, checklists). Be concise and skimmable.");
const QString kAttributionHeading = QString::fromUtf16(u"\n\n## Transcription Attribution (CRITICAL)\nContext is labeled as:\n");
const QString kParticipantLine = QString::fromUtf16(u"\n- [Participant]: All other participants on the call.\nRespect these labels in meeting minutes and summary generation. Use speaker names if identifiable.\n\n");
const QString kInterviewLine = QString::fromUtf16(u"## INTERVIEW MODE ACTIVE: Prioritize STAR stories: Situation, Task, Action, Result.");
const QString kResumeHeading = QString::fromUtf16(u"## RESUME CONTEXT\nThe user's background for personalized STAR stories and experience framing:\n");

const QString kJobDescriptionHeading = QString::fromUtf16(u"JOB DESCRIPTION CONTEXT:\n");
const QString kCompanyIntelHeading = QString::fromUtf16(u"COMPANY INTEL:\n");
const QString kCompensationHeading = QString::fromUtf16(u"COMPENSATION/NEGOTIATION CONTEXT:\n");
const QString kTranscriptHeading = QString::fromUtf16(u"CONVERSATION CONTEXT (RECENT TRANSCRIPT):\n");
const QString kRealtimeInstruction = QString::fromUtf16(u"Based on this conversation, provide a brief proactive insight the user should consider.");
const QString kRespondTo = QString::fromUtf16(u"The user needs to respond to: ");
const QString kSuggestNext = QString::fromUtf16(u"Suggest the next best thing for the user to say based on the context.\n\n");
const QString kCodingFormat = QString::fromUtf16(u"FORMAT (mandatory) — TWO ARMS, pick the one that matches the screenshot:\nIF a coding/algorithm problem is visible on screen: a brief approach, then a fenced code block (```language — infer the language from the screenshot, default to Python if ambiguous) with inline comments, then exactly one line \"Time: O(...)  Space: O(...)\". Optionally show brute-force then optimal if both are short.\nOTHERWISE: fall back to the glanceable format — FIRST LINE: the exact words to say, max 25 words, speakable, first person. Then up to 3 dash bullets with supporting points. Then, only if genuinely useful, a blank line and deeper detail.");
const QString kPlainFormat = QString::fromUtf16(u"FORMAT (mandatory):\nFIRST LINE: the exact words to say, max 25 words, speakable, first person.\nThen up to 3 dash bullets with supporting points.\nThen, only if genuinely useful, a blank line and deeper detail.");
const QString kFollowUpInstruction = QString::fromUtf16(u"Suggest 2 strategic follow-up questions to gather more info or demonstrate expertise.");
const QString kSummaryStart = QString::fromUtf16(u"Generate professional Meeting Minutes with speaker attribution. Format:\n\n## Meeting Minutes\n**Date**: [today's date]\n**Participants**: [list speakers identified from transcript labels]\n\n### Key Topics Discussed\n- [Topic] — raised by [Speaker]\n\n### Decisions Made\n- [Decision] — proposed by [Speaker], agreed by [participants]\n\n### Action Items\n- [ ] [Action] — Owner: [Speaker], Due: [if mentioned]\n\n### Key Quotes\n- \"[Notable quote]\" — [Speaker]\n\nUse [");
const QString kSummaryEnd = QString::fromUtf16(u"] and [Participant] labels from the transcript. If speaker names are identifiable, use names instead. Keep it concise and board-ready.");
const QString kJobAnalysisInstruction = QString::fromUtf16(u"Analyze the following Job Description for the target role.\nExtract:\n1. TOP 3 STRATEGIC CHALLENGES: What are the main problems the organization is trying to solve with this hire?\n2. INTERVIEW PREP (STAR): Suggest 3 specific STAR-style story prompts based on the JD requirements.\n3. REGULATORY MAPPING: Which frameworks (NIST CSF, AI RMF, EU AI Act) are most relevant here?\n4. EXECUTIVE TONE: How should I frame my experience? (e.g., Risk-Focused, Growth-Focused, Compliance-Focused).");

const QString kBlockEnd = QStringLiteral("\n\n");

QString attributionLine(const QString &label)
{
    return QStringLiteral("- [") + label + QStringLiteral("]: The app user (the person you are coaching).");
}

} // namespace

AdvisoryContext::AdvisoryContext(QString transcript, std::optional<QString> userQuery, DepthLevel depth,
                                 AdvisoryMode mode, CoachingPreset preset, QString jobDescription,
                                 QString companyIntel, QString compensationIntel, QString resumeContent)
    : transcript(std::move(transcript))
    , userQuery(std::move(userQuery))
    , depth(depth)
    , mode(mode)
    , preset(std::move(preset))
    , jobDescription(std::move(jobDescription))
    , companyIntel(std::move(companyIntel))
    , compensationIntel(std::move(compensationIntel))
    , resumeContent(std::move(resumeContent))
{
}

bool AdvisoryContext::isInterviewPreset() const
{
    return preset.id == CoachingPreset::interview().id;
}

bool AdvisoryContext::isCodingAnswer() const
{
    return mode == AdvisoryMode::whatShouldISay && isCodingCapture;
}

QString AdvisoryContext::truncatedForPrompt(const QString &text, qsizetype limit, const QString &label)
{
    if (!PromptText::exceeds(text, limit))
        return text;
    return QStringLiteral("[earlier ") + label
            + QStringLiteral(" truncated for length \u2014 showing the most recent ") + QString::number(limit)
            + QStringLiteral(" characters]\n") + PromptText::suffix(text, limit);
}

QString AdvisoryContext::knowledgeQuery() const
{
    return PromptText::suffix(transcript + userQuery.value_or(QString()), knowledgeQueryLimit);
}

QString AdvisoryContext::attributionLines() const
{
    QStringList labels{preset.selfSpeakerLabel};
    // Labels compare under canonical equivalence.
    QStringList normalized{preset.selfSpeakerLabel.normalized(QString::NormalizationForm_C)};
    const QString normalizedTranscript = transcript.normalized(QString::NormalizationForm_C);
    for (const CoachingPreset &builtin : CoachingPreset::builtins()) {
        const QString label = builtin.selfSpeakerLabel.normalized(QString::NormalizationForm_C);
        if (normalized.contains(label))
            continue;
        if (normalizedTranscript.contains(u'[' + label + u']')) {
            labels.append(builtin.selfSpeakerLabel);
            normalized.append(label);
        }
    }
    QStringList lines;
    for (const QString &label : labels)
        lines.append(attributionLine(label));
    return lines.join(u'\n');
}

QString AdvisoryContext::depthLadder() const
{
    QStringList lines;
    for (DepthLevel level : allDepthLevels()) {
        const CoachingPreset::DepthLabel label = preset.label(level);
        lines.append(QStringLiteral("- ") + label.shortLabel.toUpper() + QStringLiteral(": ") + label.full);
    }
    return lines.join(u'\n');
}

QString AdvisoryContext::buildSystemPrompt() const
{
    return buildSystemPrompt(KnowledgeService::shared());
}

QString AdvisoryContext::buildSystemPrompt(const KnowledgeService &knowledge) const
{
    const QString query = knowledgeQuery();
    const QString knowledgeText = KnowledgeService::injectsBundledKnowledge(preset.knowledgePackIDs)
            ? knowledge.getKnowledge(query, preset.knowledgePackIDs)
            : knowledge.getUserKnowledge(query);
    const CoachingPreset::DepthLabel current = preset.label(depth);

    QString prompt = kIntro;
    prompt += preset.promptPersona;
    prompt += kBlockEnd;
    if (!knowledgeText.isEmpty())
        prompt += kKnowledgeHeading + knowledgeText;
    prompt += kDetailHeading;
    prompt += current.shortLabel.toUpper();
    prompt += u'\n';
    prompt += current.full;
    prompt += kCalibrate;
    prompt += depthLadder();
    prompt += kPrinciples;
    if (isCodingAnswer())
        prompt += kCodingPrinciple;
    else if (mode == AdvisoryMode::whatShouldISay)
        prompt += kGlanceablePrinciple;
    else
        prompt += kStructurePrinciple;
    prompt += kAttributionHeading;
    prompt += attributionLines();
    prompt += kParticipantLine;
    if (isInterviewPreset() && !isCodingAnswer())
        prompt += kInterviewLine;
    prompt += u'\n';
    if (!resumeContent.isEmpty())
        prompt += kResumeHeading + PromptText::prefix(resumeContent, resumeLimit);
    return prompt;
}

QString AdvisoryContext::buildUserPrompt() const
{
    QString prompt;
    if (isInterviewPreset()) {
        if (!jobDescription.isEmpty()) {
            prompt += kJobDescriptionHeading
                    + truncatedForPrompt(jobDescription, preparationLimit, QStringLiteral("job description"))
                    + kBlockEnd;
        }
        if (!companyIntel.isEmpty()) {
            prompt += kCompanyIntelHeading
                    + truncatedForPrompt(companyIntel, preparationLimit, QStringLiteral("company intel")) + kBlockEnd;
        }
        if (!compensationIntel.isEmpty()) {
            prompt += kCompensationHeading
                    + truncatedForPrompt(compensationIntel, preparationLimit, QStringLiteral("compensation intel"))
                    + kBlockEnd;
        }
    }
    if (!transcript.isEmpty())
        prompt += kTranscriptHeading + truncatedForPrompt(transcript, transcriptLimit, QStringLiteral("transcript"))
                + kBlockEnd;

    switch (mode) {
    case AdvisoryMode::realtime:
        prompt += kRealtimeInstruction;
        break;
    case AdvisoryMode::whatShouldISay:
        if (userQuery && !userQuery->isEmpty())
            prompt += kRespondTo + *userQuery + kBlockEnd;
        else
            prompt += kSuggestNext;
        prompt += isCodingCapture ? kCodingFormat : kPlainFormat;
        break;
    case AdvisoryMode::followUp:
        prompt += kFollowUpInstruction;
        break;
    case AdvisoryMode::summary:
        prompt += kSummaryStart + preset.selfSpeakerLabel + kSummaryEnd;
        break;
    case AdvisoryMode::jobanalysis:
        prompt += kJobAnalysisInstruction;
        break;
    }
    return prompt;
}
