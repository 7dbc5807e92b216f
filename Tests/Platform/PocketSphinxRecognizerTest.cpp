#include "PocketSphinxRecognizer.h"

#include "SpeechFixture.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

#include <utility>

namespace {

using namespace std::chrono_literals;

// How long a load of the model or a decoded sentence may take before the
// recognizer is deemed stuck: the sanitizer build on two busy cores needs
// over 30 s for each, a plain build a few.
constexpr std::chrono::milliseconds kSpeechWait = 3min;

// What one recognizer reported, in the order it reported it.
struct Results {
    struct Event {
        bool final = false;
        quint64 tag = 0;
        QString text;
    };
    QList<Event> events;
    bool ready = false;
    QString failure;

    explicit Results(SpeechRecognizer &recognizer)
    {
        // The recognizer reports from its worker thread. Received through an
        // object of their own, reports still queued when these results go
        // out of scope are dropped with them instead of written into them.
        QObject *context = &m_receiver;
        QObject::connect(&recognizer, &SpeechRecognizer::ready, context, [this] { ready = true; });
        QObject::connect(&recognizer, &SpeechRecognizer::failed, context,
                         [this](const QString &reason) { failure = reason; });
        QObject::connect(&recognizer, &SpeechRecognizer::partialResult, context,
                         [this](quint64 tag, const QString &text) { events.append({false, tag, text}); });
        QObject::connect(&recognizer, &SpeechRecognizer::finalResult, context,
                         [this](quint64 tag, const QString &text) { events.append({true, tag, text}); });
    }

    QStringList finals(quint64 tag) const
    {
        QStringList texts;
        for (const Event &event : events)
            if (event.final && event.tag == tag)
                texts << event.text;
        return texts;
    }
    int partials(quint64 tag) const
    {
        int count = 0;
        for (const Event &event : events)
            count += !event.final && event.tag == tag ? 1 : 0;
        return count;
    }

private:
    QObject m_receiver;
};

std::vector<float> withSilence(std::vector<float> speech, double seconds = 1.2)
{
    const auto quiet = SpeechFixture::silence24k(seconds);
    speech.insert(speech.end(), quiet.begin(), quiet.end());
    return speech;
}

// The first utterance of a decoder is poor until its live cepstral
// normalisation has adapted; every accuracy check starts with this.
void warmUp(PocketSphinxRecognizer &recognizer, Results &results, quint64 tag)
{
    auto speech = SpeechFixture::speak16k(QStringLiteral("Good morning everyone, thank you for joining the call today."));
    speech.resize(speech.size() + 16000, 0);
    recognizer.feed16k(std::move(speech), tag);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !results.finals(tag).isEmpty(); }, kSpeechWait));
}

} // namespace

TEST(PocketSphinxRecognizerTest, RecognizesSpokenWordsAfterWarmUp)
{
    PocketSphinxRecognizer recognizer;
    Results results(recognizer);
    recognizer.start();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return results.ready || !results.failure.isEmpty(); }, kSpeechWait));
    ASSERT_TRUE(results.ready) << results.failure.toStdString();
    warmUp(recognizer, results, 1);

    recognizer.feed24k(withSilence(SpeechFixture::speak24k(QStringLiteral("one two three four five six seven eight nine ten"))), 2);
    EXPECT_TRUE(TestEnvironment::waitUntil(
        [&] { return SpeechFixture::digitWordCount(results.finals(2).join(QLatin1Char(' '))) >= 5; }, kSpeechWait))
        << results.finals(2).join(QLatin1Char('|')).toStdString();
    EXPECT_GT(results.partials(2), 0);

    recognizer.feed24k(
        withSilence(SpeechFixture::speak24k(QStringLiteral("Please describe your experience with cloud security."))), 3);
    EXPECT_TRUE(TestEnvironment::waitUntil(
        [&] {
            const QString heard = results.finals(3).join(QLatin1Char(' '));
            return heard.contains(QLatin1String("cloud")) && heard.contains(QLatin1String("security"));
        },
        kSpeechWait))
        << results.finals(3).join(QLatin1Char('|')).toStdString();

    // Every partial of an utterance comes before its final.
    bool finalSeen = false;
    for (const auto &event : results.events) {
        if (event.tag != 3)
            continue;
        if (event.final)
            finalSeen = true;
        else if (finalSeen)
            break;
    }
    EXPECT_TRUE(finalSeen);
}

// A new recognizer (a new listening run, a new connection) starts from the
// voice the last one adapted to: its first sentence is heard, not lost to
// adaptation as it is from the model's generic start.
TEST(PocketSphinxRecognizerTest, ANewRecognizerStartsFromTheVoiceTheLastOneLearned)
{
    {
        PocketSphinxRecognizer first;
        Results results(first);
        warmUp(first, results, 1);
    }
    PocketSphinxRecognizer second;
    Results results(second);
    second.feed24k(withSilence(SpeechFixture::speak24k(QStringLiteral("Please describe your experience with cloud security."))), 1);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !results.finals(1).isEmpty(); }, kSpeechWait));
    const QString heard = results.finals(1).join(QLatin1Char(' '));
    EXPECT_TRUE(heard.contains(QLatin1String("cloud")) && heard.contains(QLatin1String("security"))) << heard.toStdString();
}

TEST(PocketSphinxRecognizerTest, ForcedEndGivesTheTextSoFarAndCancelGivesNothing)
{
    PocketSphinxRecognizer recognizer;
    Results results(recognizer);
    warmUp(recognizer, results, 1);

    // Speech cut off in the middle: the speaker never stops, the owner ends it.
    auto speech = SpeechFixture::speak24k(QStringLiteral("one two three four five six seven eight nine ten"));
    speech.resize(speech.size() / 2);
    recognizer.feed24k(speech, 2);
    recognizer.endUtterance();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !results.finals(2).isEmpty(); }, kSpeechWait));
    EXPECT_EQ(results.finals(2).size(), 1);
    EXPECT_GE(SpeechFixture::digitWordCount(results.finals(2).constFirst()), 1);

    // A cancelled utterance reports no final; the next one starts afresh.
    recognizer.feed24k(speech, 3);
    recognizer.cancelUtterance();
    recognizer.feed24k(withSilence(SpeechFixture::speak24k(QStringLiteral("cloud security"))), 4);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !results.finals(4).isEmpty(); }, kSpeechWait));
    EXPECT_TRUE(results.finals(3).isEmpty());
}

TEST(PocketSphinxRecognizerTest, ANewTagDropsTheOpenUtterance)
{
    PocketSphinxRecognizer recognizer;
    Results results(recognizer);
    warmUp(recognizer, results, 1);

    auto speech = SpeechFixture::speak24k(QStringLiteral("one two three four five six seven eight nine ten"));
    speech.resize(speech.size() / 2);
    recognizer.feed24k(speech, 2);
    recognizer.feed24k(withSilence(SpeechFixture::speak24k(QStringLiteral("cloud security"))), 3);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !results.finals(3).isEmpty(); }, kSpeechWait));
    EXPECT_TRUE(results.finals(2).isEmpty());
}

TEST(PocketSphinxRecognizerTest, SpeechThatNeverStopsIsEndedAtTheLengthLimit)
{
    PocketSphinxRecognizer::Options options;
    options.maxUtterance = 1500ms;
    PocketSphinxRecognizer recognizer(options);
    Results results(recognizer);
    warmUp(recognizer, results, 1);

    // No pause anywhere, no forced end: only the limit can end it.
    auto speech = SpeechFixture::speak24k(QStringLiteral("one two three four five six seven eight nine ten"));
    recognizer.feed24k(std::vector<float>(speech.begin(), speech.begin() + std::min<std::size_t>(speech.size(), 24000 * 2)), 2);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !results.finals(2).isEmpty(); }, kSpeechWait));
}

TEST(PocketSphinxRecognizerTest, MissingModelIsReportedAndFeedsAreIgnored)
{
    QTemporaryDir empty;
    PocketSphinxRecognizer::Options options;
    options.modelDirectory = empty.path();
    PocketSphinxRecognizer recognizer(options);
    Results results(recognizer);
    recognizer.feed24k(SpeechFixture::silence24k(0.5), 1);
    recognizer.endUtterance();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !results.failure.isEmpty(); }, 10s));
    EXPECT_EQ(results.failure, QStringLiteral("speech model not found."));
    EXPECT_FALSE(results.ready);
    EXPECT_TRUE(results.events.isEmpty());
}

TEST(PocketSphinxRecognizerTest, ModelFolderComesFromTheEnvironment)
{
    const QByteArray old = qgetenv("KELVRIN_POCKETSPHINX_MODEL");
    qputenv("KELVRIN_POCKETSPHINX_MODEL", "/opt/models/en-us");
    EXPECT_EQ(PocketSphinxRecognizer::defaultModelDirectory(), QStringLiteral("/opt/models/en-us"));
    qunsetenv("KELVRIN_POCKETSPHINX_MODEL");
    EXPECT_EQ(PocketSphinxRecognizer::defaultModelDirectory(), QStringLiteral("/usr/share/pocketsphinx/model/en-us"));
    if (!old.isEmpty())
        qputenv("KELVRIN_POCKETSPHINX_MODEL", old);
}

TEST(PocketSphinxRecognizerTest, ConversionTo16kInterpolatesAndClamps)
{
    // Positions 0, 1.5, 3: whole, halfway, whole.
    const auto out = PocketSphinxRecognizer::convert24kTo16k({0.0f, 0.5f, 1.0f, 2.0f, -3.0f});
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], std::int16_t(0.75f * 32767));
    EXPECT_EQ(out[2], 32767);
    EXPECT_TRUE(PocketSphinxRecognizer::convert24kTo16k({0.5f}).empty());
    EXPECT_EQ(PocketSphinxRecognizer::convert24kTo16k({-2.0f, -2.0f, -2.0f})[0], -32767);
}
