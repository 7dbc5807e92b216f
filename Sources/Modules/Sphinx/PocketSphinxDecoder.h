#pragma once

#include "SpeechDecoder.h"

#include <pocketsphinx.h>

// SpeechDecoder on PocketSphinx: the whole of the kelvrin-sphinx module.
class PocketSphinxDecoder : public SpeechDecoder
{
public:
    // Takes both; frees them when destroyed.
    PocketSphinxDecoder(ps_decoder_t *ps, cmd_ln_t *config);
    ~PocketSphinxDecoder() override;
    PocketSphinxDecoder(const PocketSphinxDecoder &) = delete;
    PocketSphinxDecoder &operator=(const PocketSphinxDecoder &) = delete;

    void startUtterance() override;
    bool process(const std::int16_t *samples, std::size_t count) override;
    bool inSpeech() const override;
    void endUtterance(bool keepVoice) override;
    QString hypothesis() const override;

    static SpeechDecoder *load(const QString &modelDirectory, QString *error);

private:
    ps_decoder_t *m_ps;
    cmd_ln_t *m_config;
};
