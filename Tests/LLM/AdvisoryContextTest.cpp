#include "AdvisoryContext.h"
#include "KnowledgeService.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

AdvisoryContext makeContext(const QString &transcript, AdvisoryMode mode = AdvisoryMode::whatShouldISay,
                            const CoachingPreset &preset = CoachingPreset::general())
{
    return AdvisoryContext(transcript, std::nullopt, DepthLevel::engineer, mode, preset);
}

QString marker(const QString &label, int limit)
{
    return u"[earlier "_qs + label + u" truncated for length \u2014 showing the most recent "_qs
            + QString::number(limit) + u" characters]\n"_qs;
}

class AdvisoryContextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir().mkpath(m_root.filePath(u"packs"_qs));
        QFile file(m_root.filePath(u"packs/Founder_Fundraising_Objections.md"_qs));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("PACK TEXT about market size");
    }
    KnowledgeService::Locations locations(const QString &packs) const
    {
        return {{m_root.filePath(packs)}, m_root.filePath(u"data"_qs)};
    }
    QTemporaryDir m_root;
};

} // namespace

TEST(AdvisoryContextPieces, TruncatedForPromptKeepsTheMostRecentCharacters)
{
    struct Case
    {
        QString text;
        qsizetype limit;
        QString expected;
    };
    const QString accented = u"e\u0301"_qs;
    const QList<Case> cases = {
        {u""_qs, 5, u""_qs},
        {u"abcde"_qs, 5, u"abcde"_qs},
        {u"abcdef"_qs, 5, marker(u"transcript"_qs, 5) + u"bcdef"_qs},
        // Characters, not code units: six accented letters are twelve units.
        {accented.repeated(5), 5, accented.repeated(5)},
        {u"x"_qs + accented.repeated(5), 5, marker(u"transcript"_qs, 5) + accented.repeated(5)},
        {u"ab👍🏽cd"_qs, 4, marker(u"transcript"_qs, 4) + u"b👍🏽cd"_qs},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AdvisoryContext::truncatedForPrompt(c.text, c.limit, u"transcript"_qs), c.expected);
    EXPECT_EQ(AdvisoryContext::truncatedForPrompt(u"x"_qs.repeated(25000), 20000, u"transcript"_qs),
              u"[earlier transcript truncated for length \u2014 showing the most recent 20000 characters]\n"_qs
                      + u"x"_qs.repeated(20000));
}

TEST(AdvisoryContextPieces, TranscriptLimitIsTwentyThousandCharacters)
{
    const QString exact = u"a"_qs.repeated(20000);
    EXPECT_EQ(makeContext(exact, AdvisoryMode::realtime).buildUserPrompt(),
              u"CONVERSATION CONTEXT (RECENT TRANSCRIPT):\n"_qs + exact + u"\n\n"_qs
                      + u"Based on this conversation, provide a brief proactive insight the user should consider."_qs);
    const QString over = u"b"_qs + exact;
    EXPECT_TRUE(makeContext(over, AdvisoryMode::realtime)
                        .buildUserPrompt()
                        .startsWith(u"CONVERSATION CONTEXT (RECENT TRANSCRIPT):\n"_qs + marker(u"transcript"_qs, 20000)
                                    + exact + u"\n\n"_qs));
}

TEST(AdvisoryContextPieces, PreparationBlocksOnlyForTheInterviewPreset)
{
    const QString jd = u"J"_qs + u"j"_qs.repeated(499) + u"k"_qs.repeated(2000);
    for (const CoachingPreset &preset : CoachingPreset::builtins()) {
        const AdvisoryContext context(QString(), std::nullopt, DepthLevel::engineer, AdvisoryMode::followUp, preset,
                                      jd, u"intel"_qs, u"comp"_qs, u"resume"_qs);
        const QString user = context.buildUserPrompt();
        if (preset.id == u"interview"_qs) {
            EXPECT_EQ(user, u"JOB DESCRIPTION CONTEXT:\n"_qs + marker(u"job description"_qs, 2000)
                                    + u"k"_qs.repeated(2000) + u"\n\nCOMPANY INTEL:\nintel\n\n"_qs
                                    + u"COMPENSATION/NEGOTIATION CONTEXT:\ncomp\n\n"_qs
                                    + u"Suggest 2 strategic follow-up questions to gather more info or demonstrate expertise."_qs);
        } else {
            EXPECT_EQ(user, u"Suggest 2 strategic follow-up questions to gather more info or demonstrate expertise."_qs)
                    << preset.id.toStdString();
        }
    }
    // Each block is left out when its text is empty; the others stay.
    const AdvisoryContext partial(QString(), std::nullopt, DepthLevel::engineer, AdvisoryMode::realtime,
                                  CoachingPreset::interview(), QString(), u"c"_qs.repeated(2001), QString());
    EXPECT_EQ(partial.buildUserPrompt(), u"COMPANY INTEL:\n"_qs + marker(u"company intel"_qs, 2000)
                                                 + u"c"_qs.repeated(2000) + u"\n\n"_qs
                                                 + u"Based on this conversation, provide a brief proactive insight the user should consider."_qs);
}

TEST(AdvisoryContextPieces, WhatShouldISayInstructionAndCodingFlag)
{
    struct Case
    {
        std::optional<QString> query;
        AdvisoryMode mode;
        bool coding;
        QString start;
    };
    const QString suggest = u"Suggest the next best thing for the user to say based on the context.\n\nFORMAT (mandatory):\n"_qs;
    const QList<Case> cases = {
        {std::nullopt, AdvisoryMode::whatShouldISay, false, suggest},
        {u""_qs, AdvisoryMode::whatShouldISay, false, suggest},
        {u" "_qs, AdvisoryMode::whatShouldISay, false, u"The user needs to respond to:  \n\nFORMAT (mandatory):\n"_qs},
        {u"Why us?"_qs, AdvisoryMode::whatShouldISay, true,
         u"The user needs to respond to: Why us?\n\nFORMAT (mandatory) \u2014 TWO ARMS"_qs},
        {u"Why us?"_qs, AdvisoryMode::followUp, true, u"Suggest 2 strategic follow-up questions"_qs},
    };
    for (const Case &c : cases) {
        AdvisoryContext context(QString(), c.query, DepthLevel::engineer, c.mode, CoachingPreset::general());
        context.isCodingCapture = c.coding;
        EXPECT_TRUE(context.buildUserPrompt().startsWith(c.start)) << context.buildUserPrompt().toStdString();
    }
}

TEST(AdvisoryContextPieces, DepthLadderUsesUpperCaseShortLabelsAndFallbacks)
{
    CoachingPreset preset = CoachingPreset::general();
    preset.depthLabels = {{u"straße"_qs, u"Straße (detail)"_qs}, {u"Mid"_qs, u"Mid level"_qs}};
    AdvisoryContext context(QString(), std::nullopt, DepthLevel::executive, AdvisoryMode::realtime, preset);
    EXPECT_EQ(context.depthLadder(), u"- STRASSE: Straße (detail)\n- MID: Mid level\n- LEVEL 3: Level 3"_qs);
    const QString system = context.buildSystemPrompt(KnowledgeService({{}, QDir::tempPath() + u"/none"_qs}));
    EXPECT_TRUE(system.contains(u"\n\n## Current Detail Level: LEVEL 3\nLevel 3. Calibrate granularity accordingly:\n"
                                u"- STRASSE: Straße (detail)\n- MID: Mid level\n- LEVEL 3: Level 3\n\n## Response Principles\n"_qs));
}

TEST(AdvisoryContextPieces, AttributionListsEveryBuiltinLabelFoundInBrackets)
{
    struct Case
    {
        QString selfLabel;
        QString transcript;
        QStringList labels;
    };
    const QList<Case> cases = {
        {u"Me"_qs, u"[Me] hi"_qs, {u"Me"_qs}},
        {u"Me"_qs, u"[Rep] hi\n[Founder] yo\n[CISO] x"_qs, {u"Me"_qs, u"CISO"_qs, u"Rep"_qs, u"Founder"_qs}},
        // Without brackets a label is not found; a label already listed adds nothing.
        {u"Rep"_qs, u"Rep said [Rep] and CISO"_qs, {u"Rep"_qs}},
        {u"Candidate"_qs, u"[Participant] q\n[Me] a"_qs, {u"Candidate"_qs, u"Me"_qs}},
    };
    for (const Case &c : cases) {
        CoachingPreset preset = CoachingPreset::general();
        preset.selfSpeakerLabel = c.selfLabel;
        QStringList lines;
        for (const QString &label : c.labels)
            lines.append(u"- ["_qs + label + u"]: The app user (the person you are coaching)."_qs);
        EXPECT_EQ(makeContext(c.transcript, AdvisoryMode::realtime, preset).attributionLines(), lines.join(u'\n'))
                << c.transcript.toStdString();
    }
}

TEST(AdvisoryContextPieces, ResumeGoesToTheSystemPromptCutWithoutMarker)
{
    const QString resume = u"R"_qs.repeated(2000) + u"cut off"_qs.repeated(70);
    for (const CoachingPreset &preset : {CoachingPreset::general(), CoachingPreset::interview()}) {
        const AdvisoryContext context(QString(), std::nullopt, DepthLevel::engineer, AdvisoryMode::realtime, preset,
                                      {}, {}, {}, resume);
        const QString system = context.buildSystemPrompt(KnowledgeService({{}, QDir::tempPath() + u"/none"_qs}));
        EXPECT_TRUE(system.endsWith(u"\n## RESUME CONTEXT\nThe user's background for personalized STAR stories and "
                                    u"experience framing:\n"_qs + u"R"_qs.repeated(2000)));
        EXPECT_FALSE(context.buildUserPrompt().contains(u"RRR"_qs));
    }
}

TEST_F(AdvisoryContextTest, KnowledgeComesFromPacksOnlyForPresetsThatNameOne)
{
    KnowledgeService service(locations(u"packs"_qs));
    ASSERT_TRUE(service.addUserDocument(u"Mine"_qs, u"USER TEXT about market size"_qs));

    const AdvisoryContext founder(u"[Founder] How big is the market"_qs, u" size?"_qs, DepthLevel::engineer,
                                  AdvisoryMode::realtime, CoachingPreset::founder());
    EXPECT_TRUE(founder.buildSystemPrompt(service).contains(
            u"\n\n## Knowledge Base (dynamically retrieved)\nUSER TEXT about market size\n\n---\n\nPACK TEXT about market size"
            u"\n\n## Current Detail Level: "_qs));

    const AdvisoryContext general(u"[Me] How big is the market"_qs, u" size?"_qs, DepthLevel::engineer,
                                  AdvisoryMode::realtime, CoachingPreset::general());
    const QString system = general.buildSystemPrompt(service);
    EXPECT_TRUE(system.contains(u"## Knowledge Base (dynamically retrieved)\nUSER TEXT about market size\n\n## Current"_qs));
    EXPECT_FALSE(system.contains(u"PACK TEXT"_qs));
}

TEST_F(AdvisoryContextTest, FixedAnswerWithoutDocumentsIsStillKnowledge)
{
    const KnowledgeService empty(locations(u"missing"_qs));
    const QString founder = makeContext(u"x"_qs, AdvisoryMode::realtime, CoachingPreset::founder()).buildSystemPrompt(empty);
    EXPECT_TRUE(founder.contains(u"## Knowledge Base (dynamically retrieved)\nNo knowledge base documents available.\n\n## Current"_qs));
    const QString general = makeContext(u"x"_qs, AdvisoryMode::realtime).buildSystemPrompt(empty);
    EXPECT_TRUE(general.contains(u"\n\n\n\n## Current Detail Level: "_qs));
    EXPECT_FALSE(general.contains(u"Knowledge Base"_qs));
}

TEST(AdvisoryContextPieces, KnowledgeQueryIsTheLastFourThousandCharacters)
{
    AdvisoryContext context(u"t"_qs.repeated(5000), u"QUERY"_qs, DepthLevel::engineer, AdvisoryMode::realtime,
                            CoachingPreset::general());
    EXPECT_EQ(context.knowledgeQuery(), u"t"_qs.repeated(3995) + u"QUERY"_qs);
    context.userQuery.reset();
    EXPECT_EQ(context.knowledgeQuery(), u"t"_qs.repeated(4000));
    context.transcript = u"short"_qs;
    EXPECT_EQ(context.knowledgeQuery(), u"short"_qs);
}

TEST(AdvisoryContextPieces, ModesKeepTheirWireValues)
{
    using Mode = AdvisoryContext::AdvisoryMode;
    EXPECT_EQ(advisoryModeRawValue(Mode::whatShouldISay), u"response"_qs);
    EXPECT_EQ(advisoryModeFromRawValue(u"followup"_qs), Mode::followUp);
    EXPECT_EQ(advisoryModeFromRawValue(u"Response"_qs), std::nullopt);
}
