#include "AudienceDetector.h"
#include "CoachingPreset.h"
#include "CoachingProfileStore.h"
#include "FakeProfileSigner.h"
#include "InMemorySecretStore.h"
#include "InterviewContext.h"
#include "QuestionDetector.h"
#include "TestEnvironment.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

InterviewQuestion question(const QString &text)
{
    return InterviewQuestion(QStringLiteral("General"), text, QStringLiteral("why"), QStringLiteral("how"));
}

TEST(QuestionDetector, ScoresTheLatestLinesOfOtherSpeakers)
{
    struct Case
    {
        QStringList lines;
        std::optional<QString> expected;
    };
    const QString me = QStringLiteral("Me");
    const Case cases[] = {
        // Own lines never count, another speaker's do.
        {{QStringLiteral("[00:01] [Me] How would you handle this?")}, std::nullopt},
        {{QStringLiteral("[00:01] [Participant] How would you handle this?")},
         QStringLiteral("How would you handle this?")},
        // A line without the prefixes is used whole.
        {{QStringLiteral("Why now?")}, QStringLiteral("Why now?")},
        // A starter plus an interview phrase is enough without a question mark.
        {{QStringLiteral("[0] [P] Tell me about your experience with audits")},
         QStringLiteral("Tell me about your experience with audits")},
        // "handle" inside a past-tense verb alone scores 0.2.
        {{QStringLiteral("[0] [P] We handled it.")}, std::nullopt},
        // A starter alone is not enough.
        {{QStringLiteral("[0] [P] Somehow it worked")}, std::nullopt},
        // The last three other-speaker lines are joined; a fourth, older one is not.
        {{QStringLiteral("[0] [P] one"), QStringLiteral("[1] [P] two"), QStringLiteral("[2] [P] three"),
          QStringLiteral("[3] [P] four?")},
         QStringLiteral("two three four?")},
    };
    for (const Case &c : cases) {
        const auto detected = QuestionDetector::detect(c.lines, std::nullopt, me);
        ASSERT_EQ(detected.has_value(), c.expected.has_value()) << c.lines.join(QLatin1Char('|')).toStdString();
        if (detected) {
            EXPECT_EQ(detected->text, *c.expected);
        }
    }
}

TEST(QuestionDetector, LooksAtTheLastTenLinesOnly)
{
    QStringList lines{QStringLiteral("[0] [P] What is your plan?")};
    for (int i = 0; i < 10; ++i)
        lines.append(QStringLiteral("[1] [Me] thinking"));
    EXPECT_FALSE(QuestionDetector::detect(lines, std::nullopt, QStringLiteral("Me")));
    lines.removeLast();
    EXPECT_TRUE(QuestionDetector::detect(lines, std::nullopt, QStringLiteral("Me")));
}

TEST(QuestionDetector, MatchesPredictionsAboveTheThreshold)
{
    const QStringList lines{QStringLiteral("[0] [P] How do you build a security team?")};
    const QList<InterviewQuestion> predictions{question(QStringLiteral("Unrelated words entirely")),
                                               question(QStringLiteral("How do you build a security team?")),
                                               question(QStringLiteral("How do you build a security team?"))};
    const auto detected = QuestionDetector::detect(lines, predictions, QStringLiteral("Me"));
    ASSERT_TRUE(detected && detected->matchedPrediction);
    EXPECT_EQ(detected->matchedPrediction->question(), predictions[1].question());
    EXPECT_DOUBLE_EQ(detected->matchScore, 1.0);
    EXPECT_DOUBLE_EQ(detected->confidence, 0.8);

    const auto none = QuestionDetector::detect(lines, std::nullopt, QStringLiteral("Me"));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->matchScore, 0);
}

TEST(QuestionDetector, SimilarityCountsWordsOfThreeLettersOrMore)
{
    EXPECT_DOUBLE_EQ(QuestionDetector::similarity(QStringLiteral("an ox is"), QStringLiteral("an ox is")), 0);
    EXPECT_DOUBLE_EQ(QuestionDetector::similarity(QStringLiteral("Risk plan"), QStringLiteral("risk, PLAN!")), 1);
    EXPECT_DOUBLE_EQ(QuestionDetector::similarity(QStringLiteral("risk plan team"), QStringLiteral("risk board")), 0.25);
    EXPECT_DOUBLE_EQ(QuestionDetector::similarity(QString(), QStringLiteral("risk")), 0);
}

TEST(QuestionDetector, SimilarityOfExactlyFifteenPercentDoesNotMatch)
{
    // 3 shared words out of 20 distinct ones: 0.15.
    QStringList spoken{QStringLiteral("aaa"), QStringLiteral("bbb"), QStringLiteral("ccc")};
    QStringList predicted = spoken;
    for (int i = 0; i < 9; ++i)
        spoken.append(QStringLiteral("s%1x").arg(i));
    for (int i = 0; i < 8; ++i)
        predicted.append(QStringLiteral("p%1x").arg(i));
    spoken.last() += QLatin1Char('?');
    const QString line = QStringLiteral("[0] [P] ") + spoken.join(QLatin1Char(' '));
    ASSERT_DOUBLE_EQ(QuestionDetector::similarity(spoken.join(QLatin1Char(' ')), predicted.join(QLatin1Char(' '))),
                     0.15);
    const auto detected =
        QuestionDetector::detect({line}, QList<InterviewQuestion>{question(predicted.join(QLatin1Char(' ')))},
                                 QStringLiteral("Me"));
    ASSERT_TRUE(detected);
    EXPECT_FALSE(detected->matchedPrediction);
}

TEST(AudienceDetector, PicksTheLevelOfTheVocabulary)
{
    struct Case
    {
        const char *text;
        DepthLevel depth;
        double confidence;
    };
    const Case cases[] = {
        {"We run docker and kubernetes in the pipeline", DepthLevel::engineer, 1.0},
        {"Nothing technical at all", DepthLevel::engineer, 0.0},
        {"The board", DepthLevel::executive, 1.0},
        // Ties go to the lower level.
        {"docker nist", DepthLevel::engineer, 0.5},
        {"docker board", DepthLevel::engineer, 0.5},
        {"zero trust and a threat model", DepthLevel::architect, 1.0},
        // Phrases count once, and their words still count as keywords.
        {"risk appetite, risk appetite, board", DepthLevel::executive, 1.0},
        // A slash splits "ci/cd" into two words that match nothing.
        {"ci/cd", DepthLevel::engineer, 0.0},
    };
    for (const Case &c : cases) {
        const auto detection = AudienceDetector::detect(QString::fromUtf8(c.text));
        EXPECT_EQ(detection.depth, c.depth) << c.text;
        EXPECT_DOUBLE_EQ(detection.confidence, c.confidence) << c.text;
    }
    EXPECT_EQ(AudienceDetector::detect(QStringLiteral("board")).reason,
              QStringLiteral("Business and governance language detected"));
    EXPECT_EQ(AudienceDetector::engineerKeywords().size(), 62);
    EXPECT_EQ(AudienceDetector::architectKeywords().size(), 22);
    EXPECT_EQ(AudienceDetector::executiveKeywords().size(), 39);
    EXPECT_EQ(AudienceDetector::architectPhrases().size(), 23);
    EXPECT_EQ(AudienceDetector::executivePhrases().size(), 15);
}

TEST(InterviewContext, ReferencesTheProfileOnlyInTheInterviewPresetWithAVerifiedProfile)
{
    CoachingProfileStore store(std::make_shared<InMemorySecretStore>(), QStringLiteral("secret"));
    EXPECT_TRUE(InterviewContext::contextRefs(CoachingPreset::interview(), store, std::nullopt).isEmpty());
    EXPECT_TRUE(InterviewContext::contextRefs(CoachingPreset::general(), store, QStringLiteral("u1")).isEmpty());
    EXPECT_TRUE(InterviewContext::contextRefs(CoachingPreset::interview(), store, QStringLiteral("u1")).isEmpty());

    // A profile signed for this account, valid now.
    CoachingProfileEnvelope envelope;
    envelope.version = 1;
    envelope.payload.summary = QStringLiteral("Security leader");
    envelope.signedAtMillis = QDateTime::currentMSecsSinceEpoch();
    envelope.ttlSeconds = 3600;
    const nlohmann::json json = envelope;
    envelope.signature = FakeProfileSigner::sign("secret", QStringLiteral("u1"), json);
    ASSERT_TRUE(TestEnvironment::runTask(store.store(envelope, QStringLiteral("u1"), QDateTime::currentDateTimeUtc())));
    EXPECT_EQ(InterviewContext::contextRefs(CoachingPreset::interview(), store, QStringLiteral("u1")),
              QStringList{QStringLiteral("coaching_profile")});
    EXPECT_TRUE(InterviewContext::contextRefs(CoachingPreset::interview(), store, QStringLiteral("u2")).isEmpty());
    EXPECT_TRUE(InterviewContext::contextRefs(CoachingPreset::security(), store, QStringLiteral("u1")).isEmpty());
}

} // namespace
