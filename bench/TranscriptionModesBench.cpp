// Costs of the alternative transcription modes: on-device decoding speed on
// one core, the voice-activity frame path, packing a window for upload, and
// the transcript text filters.
#include "AudioChannel.h"
#include "AudioProcessor.h"
#include "PocketSphinxRecognizer.h"
#include "RealtimeTranscriptionService.h"
#include "TranscriptFilters.h"
#include "TranscriptionManager.h"
#include "WavEncoder.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>

#include <sched.h>

#include <chrono>
#include <cmath>
#include <cstring>

namespace {

// espeak-ng speech as 24 kHz float, the capture format; empty when a tool is missing.
std::vector<float> spoken(const QString &text)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("s.wav"));
    const QString raw = dir.filePath(QStringLiteral("s.f32"));
    if (QProcess::execute(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QStringLiteral("en-us"),
                                                        QStringLiteral("-w"), wav, text})
            != 0
        || QProcess::execute(QStringLiteral("sox"), {wav, QStringLiteral("-r"), QStringLiteral("24000"),
                                                     QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-e"),
                                                     QStringLiteral("floating-point"), QStringLiteral("-b"),
                                                     QStringLiteral("32"), QStringLiteral("-t"), QStringLiteral("raw"),
                                                     raw})
            != 0)
        return {};
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

bool runUntil(const std::function<bool()> &done, int timeoutMs = 120000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Blocks between events: waiting costs no CPU that decoding could use.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Keeps the calling thread (and the threads it starts) on one CPU while alive.
class OneCore
{
public:
    OneCore()
    {
        sched_getaffinity(0, sizeof(m_previous), &m_previous);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        sched_setaffinity(0, sizeof(one), &one);
    }
    ~OneCore() { sched_setaffinity(0, sizeof(m_previous), &m_previous); }

private:
    cpu_set_t m_previous;
};

// Decoding time over audio time for speech fed as capture would feed it
// (24 kHz float, converted on the way), the model loaded beforehand.
void pocketSphinxRealTimeFactor(benchmark::State &state)
{
    std::vector<float> audio;
    for (const char *sentence : {"Good morning everyone, thank you for joining the call today.",
                                 "one two three four five six seven eight nine ten",
                                 "Please describe your experience with cloud security."}) {
        const auto speech = spoken(QString::fromLatin1(sentence));
        if (speech.empty()) {
            state.SkipWithError("espeak-ng or sox missing");
            return;
        }
        audio.insert(audio.end(), speech.begin(), speech.end());
        audio.insert(audio.end(), 24000, 0.0f);
    }
    const double audioSeconds = double(audio.size()) / 24000.0;
    OneCore pinned; // the decoder's thread starts after this: it inherits the CPU
    double totalSeconds = 0;
    for (auto _ : state) {
        PocketSphinxRecognizer recognizer;
        bool ready = false;
        bool ended = false;
        QObject context;
        QObject::connect(&recognizer, &SpeechRecognizer::ready, &context, [&] { ready = true; });
        QObject::connect(&recognizer, &SpeechRecognizer::finalResult, &context, [&](quint64 tag, const QString &) {
            if (tag == 2)
                ended = true;
        });
        recognizer.start();
        if (!runUntil([&] { return ready; })) {
            state.SkipWithError("the model did not load");
            return;
        }
        const auto started = std::chrono::steady_clock::now();
        for (std::size_t at = 0; at < audio.size(); at += 2400)
            recognizer.feed24k(std::vector<float>(audio.begin() + at, audio.begin() + std::min(audio.size(), at + 2400)), 1);
        recognizer.feed24k(std::vector<float>(2400, 0.0f), 2);
        recognizer.endUtterance();
        if (!runUntil([&] { return ended; })) {
            state.SkipWithError("decoding did not finish");
            return;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.SetIterationTime(seconds);
        totalSeconds += seconds;
    }
    state.counters["rtf"] = totalSeconds / double(state.iterations()) / audioSeconds;
    state.counters["audio_s"] = audioSeconds;
}

// One second of both channels through the voice-activity detector: frames cut
// from the capture buffers, then the detector's step for each speaker.
void vadFramePathPerAudioSecond(benchmark::State &state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("com.kelvrin.app.transcription.debug=false\ncom.kelvrin.app.transcription.info=false"));
    AudioProcessor buffers;
    std::vector<float> block(2400);
    constexpr std::int64_t seconds = 60;
    for (std::int64_t start = 0; start < seconds * 24000; start += 2400) {
        // Half a second of speech-like sound, then half a second of quiet.
        for (std::size_t i = 0; i < block.size(); ++i) {
            const std::int64_t at = start + std::int64_t(i);
            block[i] = (at / 12000) % 2 ? 0.0f : 0.1f * std::sin(float(at) * 0.031f);
        }
        buffers.append(AudioChannel::Microphone, start, block);
        buffers.append(AudioChannel::System, start, block);
    }
    TranscriptionManager manager;
    const QString me = manager.selfSpeakerLabel();
    const QString them = QStringLiteral("Participant");
    ChannelReads reads;
    std::vector<float> micFrame(TranscriptionManager::VadFrameSamples);
    std::vector<float> sysFrame(TranscriptionManager::VadFrameSamples);
    std::int64_t position = 0;
    for (auto _ : state) {
        for (int frame = 0; frame < 20; ++frame) {
            if (position + TranscriptionManager::VadFrameSamples > seconds * 24000)
                position = 0;
            buffers.readChannels(position, position, TranscriptionManager::VadFrameSamples, reads);
            std::copy(reads.mic.samples.begin(), reads.mic.samples.end(), micFrame.begin());
            std::copy(reads.sys.samples.begin(), reads.sys.samples.end(), sysFrame.begin());
            manager.processVADFrame(micFrame, me, 24000);
            manager.processVADFrame(sysFrame, them, 24000);
            position += TranscriptionManager::VadFrameSamples;
        }
    }
    QLoggingCategory::setFilterRules(QString());
}

// A 2 s window as the 16 kHz WAV file that is uploaded.
void windowToWav16k(benchmark::State &state)
{
    std::vector<float> window(TranscriptionManager::BatchWindowSamples);
    for (std::size_t i = 0; i < window.size(); ++i)
        window[i] = 0.2f * std::sin(float(i) * 0.05f);
    for (auto _ : state) {
        const QByteArray wav = WavEncoder::toWAVData(RealtimeTranscriptionService::resample24kTo16k(window), 16000);
        benchmark::DoNotOptimize(wav.constData());
    }
}

// The gate and filler cleanup on a 200-word transcript text.
void filtersOn200Words(benchmark::State &state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("com.kelvrin.app.transcription.debug=false"));
    const QString sentence = QStringLiteral(
        "um so I mean we should basically review the cloud security roadmap, you know, before the board meeting "
        "and actually decide which vendors stay in scope for the next quarter ");
    QString text;
    while (text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size() < 200)
        text += sentence;
    QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(0, 200);
    text = words.join(QLatin1Char(' '));
    for (auto _ : state) {
        const QString filtered = TranscriptFilters::filterHallucinations(text);
        benchmark::DoNotOptimize(filtered.constData());
    }
}

} // namespace

BENCHMARK(pocketSphinxRealTimeFactor)->Name("Transcription/PocketSphinxRealTimeFactorOneCore")->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(vadFramePathPerAudioSecond)->Name("Transcription/VadFramePathBothChannelsPerAudioSecond")->Unit(benchmark::kMicrosecond);
BENCHMARK(windowToWav16k)->Name("Transcription/TwoSecondWindowToWav16k")->Unit(benchmark::kMicrosecond);
BENCHMARK(filtersOn200Words)->Name("Transcription/FiltersOn200Words")->Unit(benchmark::kMicrosecond);
