#pragma once

#include "PcmStreamConverter.h"
#include "SpeechDecoder.h"
#include "SpeechRecognizer.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

// SpeechRecognizer on PocketSphinx with its US-English model. Loading takes
// about 0.3 s and 100 MB; it runs on the recognizer's own thread, started by
// start() or the first feed, where every decoding step runs too. The engine
// itself is a module (see SpeechDecoder), loaded there the first time. Audio
// fed before the model is loaded waits in the queue. A new recognizer starts
// from the voice and line the last one in the process adapted to.
class PocketSphinxRecognizer : public SpeechRecognizer
{
    Q_OBJECT

public:
    struct Options {
        // Folder with "en-us/", "en-us.lm.bin" and "cmudict-en-us.dict".
        QString modelDirectory = defaultModelDirectory();
        // An utterance whose speech never stops is ended after this much audio.
        std::chrono::milliseconds maxUtterance{30000};
    };

    explicit PocketSphinxRecognizer(QObject *parent = nullptr);
    explicit PocketSphinxRecognizer(Options options, QObject *parent = nullptr);
    // Waits for the decoding step under way, if any; queued audio is dropped.
    ~PocketSphinxRecognizer() override;

    void start() override;
    void feed16k(std::vector<std::int16_t> samples, quint64 tag = 0) override;
    void feed24k(std::vector<float> samples, quint64 tag = 0) override;
    void endUtterance() override;
    void cancelUtterance() override;

    // $KELVRIN_POCKETSPHINX_MODEL, else /usr/share/pocketsphinx/model/en-us.
    static QString defaultModelDirectory();
    // 24 kHz float to 16 kHz 16-bit, one piece on its own (see PcmStreamConverter).
    static std::vector<std::int16_t> convert24kTo16k(const std::vector<float> &samples)
    {
        return PcmStreamConverter::convert24kTo16k(samples);
    }

private:
    struct Job {
        enum class Kind { Feed, End, Cancel };
        Kind kind = Kind::Feed;
        quint64 tag = 0;
        std::vector<std::int16_t> samples;
    };
    class Decoder;

    void post(Job job);
    void run();

    Options m_options;
    // 24 kHz feeds form one stream per tag (owner's thread only).
    PcmStreamConverter m_converter;
    quint64 m_converterTag = 0;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};
