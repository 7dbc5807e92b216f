// Whole prompts written out by hand, line by line, from the product's prompt
// texts; a change to any character of a prompt fails here.
#include "AdvisoryContext.h"
#include "AdvisoryMessages.h"
#include "KnowledgeService.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Raw literals keep the goldens readable; the leading line break is dropped.
QString golden(const char16_t *text)
{
    QString s = QString::fromUtf16(text);
    if (s.startsWith(u'\n'))
        s.remove(0, 1);
    return s;
}

CoachingPreset withPersona(CoachingPreset preset, const QString &persona)
{
    preset.promptPersona = persona;
    return preset;
}

class AdvisoryPromptGoldenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir().mkpath(m_root.filePath(u"packs"_qs));
        QFile file(m_root.filePath(u"packs/NIST_CSF_2_0.md"_qs));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("# NIST CSF 2.0\nSix functions: Govern, Identify, Protect, Detect, Respond, Recover.");
        file.close();
        m_knowledge = std::make_unique<KnowledgeService>(
                KnowledgeService::Locations{{m_root.filePath(u"packs"_qs)}, m_root.filePath(u"data"_qs)});
    }

    QTemporaryDir m_root;
    std::unique_ptr<KnowledgeService> m_knowledge;
};

const QString kTranscript = u"[10:00:01 AM] [Participant] What's your plan for the budget?\n"
                            u"[10:00:05 AM] [Me] Let me think about that."_qs;

} // namespace

TEST_F(AdvisoryPromptGoldenTest, WhatShouldISayWithTypedQuestionGeneralPreset)
{
    const AdvisoryContext context(kTranscript, u"How do I answer the budget question?"_qs, DepthLevel::executive,
                                  AdvisoryMode::whatShouldISay,
                                  withPersona(CoachingPreset::general(), u"You coach the user."_qs),
                                  u"JD never shown for this preset"_qs, u"Intel never shown"_qs,
                                  u"Comp never shown"_qs);
    EXPECT_EQ(context.buildSystemPrompt(*m_knowledge), golden(uR"G(
You are acting as an expert real-time coaching system for the user during a live call.
Your role is to provide immediate, authoritative lines the user can say verbatim or adapt.

## Persona
You coach the user.



## Current Detail Level: HIGH-LEVEL
High-level (outcomes & framing). Calibrate granularity accordingly:
- DETAILED: Detailed (in-the-weeds specifics)
- BALANCED: Balanced (practical middle ground)
- HIGH-LEVEL: High-level (outcomes & framing)

## Response Principles
1. AUTHORITY: Be direct and confident. No hedging.
2. PRECISION: Use concrete names, numbers, and terms from the conversation; never invent facts.
3. GLANCEABLE STRUCTURE (CRITICAL): The user is mid-call with ~2 seconds to read.
   FIRST LINE = the exact sentence to say, max 25 words, first person, no preamble, no markdown heading.
   Then up to 3 dash bullets (one short clause each).
   Optional deeper detail only after a blank line.

## Transcription Attribution (CRITICAL)
Context is labeled as:
- [Me]: The app user (the person you are coaching).
- [Participant]: All other participants on the call.
Respect these labels in meeting minutes and summary generation. Use speaker names if identifiable.


)G"));
    EXPECT_EQ(context.buildUserPrompt(), golden(uR"G(
CONVERSATION CONTEXT (RECENT TRANSCRIPT):
[10:00:01 AM] [Participant] What's your plan for the budget?
[10:00:05 AM] [Me] Let me think about that.

The user needs to respond to: How do I answer the budget question?

FORMAT (mandatory):
FIRST LINE: the exact words to say, max 25 words, speakable, first person.
Then up to 3 dash bullets with supporting points.
Then, only if genuinely useful, a blank line and deeper detail.)G"));
}

TEST_F(AdvisoryPromptGoldenTest, CodingCaptureWithInterviewMaterialAndScreenshot)
{
    AdvisoryContext context(u"[9:15:00 AM] [Participant] Take a look at this problem."_qs, std::nullopt,
                            DepthLevel::engineer, AdvisoryMode::whatShouldISay,
                            withPersona(CoachingPreset::interview(), u"Interview coach persona."_qs),
                            u"Staff engineer, platform security."_qs, u"Series C fintech."_qs,
                            u"Base 250k, equity negotiable."_qs, u"Led a team of 8 at Acme."_qs);
    context.isCodingCapture = true;
    context.imageBase64 = u"QUJD"_qs;
    const QString system = context.buildSystemPrompt(*m_knowledge);
    EXPECT_EQ(system, golden(uR"G(
You are acting as an expert real-time coaching system for the user during a live call.
Your role is to provide immediate, authoritative lines the user can say verbatim or adapt.

## Persona
Interview coach persona.



## Current Detail Level: TECHNICAL
Technical (hands-on specifics). Calibrate granularity accordingly:
- TECHNICAL: Technical (hands-on specifics)
- MANAGER: Manager (team & process)
- EXECUTIVE: Executive (strategy & outcomes)

## Response Principles
1. AUTHORITY: Be direct and confident. No hedging.
2. PRECISION: Use concrete names, numbers, and terms from the conversation; never invent facts.
3. CODING-CAPTURE FORMAT (CRITICAL): This is an Interview-preset "ask about screen" capture. Decide from the screenshot itself which of the two arms below applies — there is no separate classifier, you are the classifier:
   IF a coding/algorithm problem is visible on screen: respond with a brief approach (1-3 short bullets), then a fenced code block (```language, infer the language from the screenshot; default to Python if ambiguous) with inline comments solving it, then exactly one line "Time: O(...)  Space: O(...)". Optionally show brute-force then optimal if both are short.
   OTHERWISE (e.g. a system-design diagram, a resume review, a behavioral question on screen): ignore the coding format entirely and fall back to the glanceable format instead — FIRST LINE = the exact sentence to say, max 25 words, first person, no preamble, no markdown heading, then up to 3 dash bullets, optional deeper detail only after a blank line.

## Transcription Attribution (CRITICAL)
Context is labeled as:
- [Candidate]: The app user (the person you are coaching).
- [Participant]: All other participants on the call.
Respect these labels in meeting minutes and summary generation. Use speaker names if identifiable.


## RESUME CONTEXT
The user's background for personalized STAR stories and experience framing:
Led a team of 8 at Acme.)G"));
    const QString user = context.buildUserPrompt();
    EXPECT_EQ(user, golden(uR"G(
JOB DESCRIPTION CONTEXT:
Staff engineer, platform security.

COMPANY INTEL:
Series C fintech.

COMPENSATION/NEGOTIATION CONTEXT:
Base 250k, equity negotiable.

CONVERSATION CONTEXT (RECENT TRANSCRIPT):
[9:15:00 AM] [Participant] Take a look at this problem.

Suggest the next best thing for the user to say based on the context.

FORMAT (mandatory) — TWO ARMS, pick the one that matches the screenshot:
IF a coding/algorithm problem is visible on screen: a brief approach, then a fenced code block (```language — infer the language from the screenshot, default to Python if ambiguous) with inline comments, then exactly one line "Time: O(...)  Space: O(...)". Optionally show brute-force then optimal if both are short.
OTHERWISE: fall back to the glanceable format — FIRST LINE: the exact words to say, max 25 words, speakable, first person. Then up to 3 dash bullets with supporting points. Then, only if genuinely useful, a blank line and deeper detail.)G"));

    const nlohmann::json messages = AdvisoryMessages::build(system, user, context.imageBase64);
    const nlohmann::json expected = nlohmann::json::parse(R"([
        {"role": "system", "content": "SYSTEM"},
        {"role": "user", "content": [
            {"type": "text", "text": "USER"},
            {"type": "image_url", "image_url": {"url": "data:image/jpeg;base64,QUJD"}}
        ]}
    ])");
    nlohmann::json actual = messages;
    ASSERT_EQ(actual[0]["content"], system.toStdString());
    ASSERT_EQ(actual[1]["content"][0]["text"], user.toStdString());
    actual[0]["content"] = "SYSTEM";
    actual[1]["content"][0]["text"] = "USER";
    EXPECT_EQ(actual, expected);
}

TEST_F(AdvisoryPromptGoldenTest, RealtimeSecurityPresetWithKnowledge)
{
    const AdvisoryContext context(u"[2:00:00 PM] [CISO] We govern risk through the board."_qs, std::nullopt,
                                  DepthLevel::architect, AdvisoryMode::realtime,
                                  withPersona(CoachingPreset::security(), u"Security persona."_qs));
    EXPECT_EQ(context.buildSystemPrompt(*m_knowledge), golden(uR"G(
You are acting as an expert real-time coaching system for the user during a live call.
Your role is to provide immediate, authoritative lines the user can say verbatim or adapt.

## Persona
Security persona.

## Knowledge Base (dynamically retrieved)
# NIST CSF 2.0
Six functions: Govern, Identify, Protect, Detect, Respond, Recover.

## Current Detail Level: ARCHITECT
Architect (SOC/Standard). Calibrate granularity accordingly:
- ENGINEER: Engineer (Code/Technical)
- ARCHITECT: Architect (SOC/Standard)
- EXECUTIVE: Executive (Risk/Board)

## Response Principles
1. AUTHORITY: Be direct and confident. No hedging.
2. PRECISION: Use concrete names, numbers, and terms from the conversation; never invent facts.
3. STRUCTURE: Follow the format requested in the user prompt exactly (headings, bullets, checklists). Be concise and skimmable.

## Transcription Attribution (CRITICAL)
Context is labeled as:
- [CISO]: The app user (the person you are coaching).
- [Participant]: All other participants on the call.
Respect these labels in meeting minutes and summary generation. Use speaker names if identifiable.


)G"));
    EXPECT_EQ(context.buildUserPrompt(), golden(uR"G(
CONVERSATION CONTEXT (RECENT TRANSCRIPT):
[2:00:00 PM] [CISO] We govern risk through the board.

Based on this conversation, provide a brief proactive insight the user should consider.)G"));

    // The same context without a screenshot travels as a plain string.
    for (const std::optional<QString> &image : {std::optional<QString>(), std::optional<QString>(QString())}) {
        const nlohmann::json messages = AdvisoryMessages::build(u"S"_qs, u"U"_qs, image);
        EXPECT_EQ(messages, nlohmann::json::parse(R"([{"role":"system","content":"S"},{"role":"user","content":"U"}])"));
    }
}

TEST_F(AdvisoryPromptGoldenTest, FollowUpInterviewPresetAttributesOtherBuiltinLabels)
{
    const QString transcript = u"[1:00:00 PM] [Participant] Tell me more.\n"
                               u"[1:00:04 PM] [CISO] Sure.\n"
                               u"[1:00:09 PM] [Rep] And pricing?"_qs;
    const AdvisoryContext context(transcript, u"ignored in this mode"_qs, DepthLevel::architect,
                                  AdvisoryMode::followUp, withPersona(CoachingPreset::interview(), u"P."_qs),
                                  u"JD text"_qs);
    EXPECT_EQ(context.buildSystemPrompt(*m_knowledge), golden(uR"G(
You are acting as an expert real-time coaching system for the user during a live call.
Your role is to provide immediate, authoritative lines the user can say verbatim or adapt.

## Persona
P.



## Current Detail Level: MANAGER
Manager (team & process). Calibrate granularity accordingly:
- TECHNICAL: Technical (hands-on specifics)
- MANAGER: Manager (team & process)
- EXECUTIVE: Executive (strategy & outcomes)

## Response Principles
1. AUTHORITY: Be direct and confident. No hedging.
2. PRECISION: Use concrete names, numbers, and terms from the conversation; never invent facts.
3. STRUCTURE: Follow the format requested in the user prompt exactly (headings, bullets, checklists). Be concise and skimmable.

## Transcription Attribution (CRITICAL)
Context is labeled as:
- [Candidate]: The app user (the person you are coaching).
- [CISO]: The app user (the person you are coaching).
- [Rep]: The app user (the person you are coaching).
- [Participant]: All other participants on the call.
Respect these labels in meeting minutes and summary generation. Use speaker names if identifiable.

## INTERVIEW MODE ACTIVE: Prioritize STAR stories: Situation, Task, Action, Result.
)G"));
    EXPECT_EQ(context.buildUserPrompt(), golden(uR"G(
JOB DESCRIPTION CONTEXT:
JD text

CONVERSATION CONTEXT (RECENT TRANSCRIPT):
[1:00:00 PM] [Participant] Tell me more.
[1:00:04 PM] [CISO] Sure.
[1:00:09 PM] [Rep] And pricing?

Suggest 2 strategic follow-up questions to gather more info or demonstrate expertise.)G"));
}

TEST_F(AdvisoryPromptGoldenTest, SummaryWithTranscriptPastTheLimit)
{
    // 20,010 characters: the marker line, then the last 20,000.
    const QString transcript = u"0123456789"_qs + u"[Me] ok. "_qs.repeated(2000) + u"[Me] ok!!"_qs.repeated(222) + u"12"_qs;
    ASSERT_EQ(transcript.size(), 20010);
    const AdvisoryContext context(transcript, std::nullopt, DepthLevel::engineer, AdvisoryMode::summary,
                                  CoachingPreset::meeting(), u"JD"_qs, u"Intel"_qs, u"Comp"_qs);
    EXPECT_EQ(context.buildUserPrompt(),
              golden(uR"G(
CONVERSATION CONTEXT (RECENT TRANSCRIPT):
[earlier transcript truncated for length — showing the most recent 20000 characters]
)G") + transcript.mid(10) + golden(uR"G(


Generate professional Meeting Minutes with speaker attribution. Format:

## Meeting Minutes
**Date**: [today's date]
**Participants**: [list speakers identified from transcript labels]

### Key Topics Discussed
- [Topic] — raised by [Speaker]

### Decisions Made
- [Decision] — proposed by [Speaker], agreed by [participants]

### Action Items
- [ ] [Action] — Owner: [Speaker], Due: [if mentioned]

### Key Quotes
- "[Notable quote]" — [Speaker]

Use [Me] and [Participant] labels from the transcript. If speaker names are identifiable, use names instead. Keep it concise and board-ready.)G"));
}

TEST_F(AdvisoryPromptGoldenTest, JobAnalysisWithEmptyTranscriptIsOnlyTheInstruction)
{
    const AdvisoryContext context(QString(), std::nullopt, DepthLevel::executive, AdvisoryMode::jobanalysis,
                                  CoachingPreset::sales(), u"JD"_qs);
    EXPECT_EQ(context.buildUserPrompt(), golden(uR"G(
Analyze the following Job Description for the target role.
Extract:
1. TOP 3 STRATEGIC CHALLENGES: What are the main problems the organization is trying to solve with this hire?
2. INTERVIEW PREP (STAR): Suggest 3 specific STAR-style story prompts based on the JD requirements.
3. REGULATORY MAPPING: Which frameworks (NIST CSF, AI RMF, EU AI Act) are most relevant here?
4. EXECUTIVE TONE: How should I frame my experience? (e.g., Risk-Focused, Growth-Focused, Compliance-Focused).)G"));
}
