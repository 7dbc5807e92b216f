#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

// One loaded model of the on-device speech engine, decoding one utterance at
// a time. The engine (PocketSphinx and its numeric libraries) lives in the
// kelvrin-sphinx module, loaded the first time a decoder is made. A decoder is
// used from one thread at a time.
class SpeechDecoder
{
public:
    virtual ~SpeechDecoder() = default;

    virtual void startUtterance() = 0;
    // 16 kHz mono, 16-bit. False when the step failed.
    virtual bool process(const std::int16_t *samples, std::size_t count) = 0;
    // The engine hears speech at this point of the utterance.
    virtual bool inSpeech() const = 0;
    // Ends the utterance. `keepVoice`: a later decoder of the process starts
    // from the voice and line this one adapted to.
    virtual void endUtterance(bool keepVoice) = 0;
    // The best guess for the utterance so far (or its result once ended).
    virtual QString hypothesis() const = 0;

    // Loads the model in `modelDirectory` ("en-us/", "en-us.lm.bin",
    // "cmudict-en-us.dict"). Null when the module is missing or broken or the
    // model does not load; `error` then says why, completing "…: ".
    static std::unique_ptr<SpeechDecoder> load(const QString &modelDirectory, QString *error);

    // The module's entry point: a decoder for the model, or null with `error` set.
    using EntryPoint = SpeechDecoder *(*)(const QString &modelDirectory, QString *error);
    static constexpr const char *moduleName = "kelvrin-sphinx";
    static constexpr const char *entryPointName = "kelvrinLoadSpeechDecoderV1";
};
