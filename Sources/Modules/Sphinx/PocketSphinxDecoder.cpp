#include "PocketSphinxDecoder.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <sphinxbase/cmn.h>
#include <sphinxbase/err.h>
#include <sphinxbase/feat.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <vector>

namespace {

Q_LOGGING_CATEGORY(lcSpeech, "com.kelvrin.app.speech", QtInfoMsg)

// The engine writes to stderr unless told otherwise, and its informational
// lines (the decoder's settings, timings, best paths with the words heard) are
// no business of a user's journal: they go to the debug level.
void forwardEngineLog(void *, err_lvl_t level, const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    const QByteArray line = QByteArray(text).trimmed();
    if (line.isEmpty())
        return;
    switch (level) {
    case ERR_WARN:
    case ERR_ERROR:
        qCWarning(lcSpeech, "PocketSphinx: %s", line.constData());
        break;
    case ERR_FATAL:
        qCCritical(lcSpeech, "PocketSphinx: %s", line.constData());
        break;
    default:
        qCDebug(lcSpeech, "PocketSphinx: %s", line.constData());
        break;
    }
}

void routeEngineLogOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The settings table at start-up is written to the log file directly,
        // not through the callback: no file, no table.
        err_set_logfp(nullptr);
        err_set_callback(forwardEngineLog, nullptr);
    });
}

// The cepstral mean (the average colour of the voice and line) that the last
// decoder of the process ended an utterance with. The engine adapts it live,
// but from the model's generic value a new decoder loses most of its first
// sentence; a new decoder (a new listening run, a new connection) starts from
// this one instead, since it most likely hears the same voice and line.
class LearnedMean
{
public:
    static LearnedMean &shared()
    {
        static LearnedMean mean;
        return mean;
    }
    void applyTo(ps_decoder_t *ps)
    {
        cmn_t *cmn = cmnOf(ps);
        std::lock_guard lock(m_mutex);
        if (cmn && !m_mean.empty() && m_mean.size() == std::size_t(cmn->veclen))
            cmn_live_set(cmn, m_mean.data());
    }
    void takeFrom(ps_decoder_t *ps)
    {
        cmn_t *cmn = cmnOf(ps);
        if (!cmn || cmn->veclen <= 0)
            return;
        std::vector<mfcc_t> mean(std::size_t(cmn->veclen));
        cmn_live_get(cmn, mean.data());
        std::lock_guard lock(m_mutex);
        m_mean = std::move(mean);
    }

private:
    static cmn_t *cmnOf(ps_decoder_t *ps)
    {
        feat_t *feat = ps_get_feat(ps);
        return feat ? feat->cmn_struct : nullptr;
    }
    std::mutex m_mutex;
    std::vector<mfcc_t> m_mean;
};

} // namespace

PocketSphinxDecoder::PocketSphinxDecoder(ps_decoder_t *ps, cmd_ln_t *config)
    : m_ps(ps), m_config(config)
{
    LearnedMean::shared().applyTo(m_ps);
}

PocketSphinxDecoder::~PocketSphinxDecoder()
{
    ps_free(m_ps);
    cmd_ln_free_r(m_config);
}

void PocketSphinxDecoder::startUtterance()
{
    ps_start_utt(m_ps);
}

bool PocketSphinxDecoder::process(const std::int16_t *samples, std::size_t count)
{
    return ps_process_raw(m_ps, samples, count, FALSE, FALSE) >= 0;
}

bool PocketSphinxDecoder::inSpeech() const
{
    return ps_get_in_speech(m_ps) != 0;
}

void PocketSphinxDecoder::endUtterance(bool keepVoice)
{
    ps_end_utt(m_ps);
    if (keepVoice)
        LearnedMean::shared().takeFrom(m_ps);
}

QString PocketSphinxDecoder::hypothesis() const
{
    const char *text = ps_get_hyp(m_ps, nullptr);
    return text ? QString::fromUtf8(text).trimmed() : QString();
}

SpeechDecoder *PocketSphinxDecoder::load(const QString &modelDirectory, QString *error)
{
    routeEngineLogOnce();
    const QDir model(modelDirectory);
    const QByteArray acoustic = QFile::encodeName(model.filePath(QStringLiteral("en-us")));
    const QByteArray language = QFile::encodeName(model.filePath(QStringLiteral("en-us.lm.bin")));
    const QByteArray dictionary = QFile::encodeName(model.filePath(QStringLiteral("cmudict-en-us.dict")));
    cmd_ln_t *config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acoustic.constData(), "-lm", language.constData(),
                                   "-dict", dictionary.constData(), nullptr);
    ps_decoder_t *ps = config ? ps_init(config) : nullptr;
    if (!ps) {
        if (config)
            cmd_ln_free_r(config);
        qCWarning(lcSpeech, "Speech model in %s could not be loaded", qPrintable(modelDirectory));
        if (error)
            *error = QStringLiteral("the speech model could not be loaded.");
        return nullptr;
    }
    return new PocketSphinxDecoder(ps, config);
}

extern "C" __attribute__((visibility("default"))) SpeechDecoder *kelvrinLoadSpeechDecoderV1(const QString &modelDirectory,
                                                                                             QString *error)
{
    return PocketSphinxDecoder::load(modelDirectory, error);
}
static_assert(std::string_view(SpeechDecoder::entryPointName) == "kelvrinLoadSpeechDecoderV1");
