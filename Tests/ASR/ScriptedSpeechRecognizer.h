#pragma once

#include "SpeechRecognizer.h"

#include <QList>

// A recognizer whose results the test emits by hand; it keeps what it was
// fed, so a test can check how the on-device loop feeds audio.
class ScriptedSpeechRecognizer : public SpeechRecognizer
{
    Q_OBJECT

public:
    struct Feed {
        quint64 tag = 0;
        std::vector<std::int16_t> samples;
    };

    void start() override { ++starts; }
    void feed16k(std::vector<std::int16_t> samples, quint64 tag = 0) override { feeds.append({tag, std::move(samples)}); }
    void feed24k(std::vector<float> samples, quint64 tag = 0) override;
    void endUtterance() override { ++ends; }
    void cancelUtterance() override { ++cancels; }

    qsizetype fedSamples() const;

    QList<Feed> feeds;
    int starts = 0;
    int ends = 0;
    int cancels = 0;
};
