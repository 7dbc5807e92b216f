#include "PocketSphinxRecognizer.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/err.h>
#include <sphinxbase/feat.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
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

constexpr std::size_t kStepSamples = 1600; // 100 ms at 16 kHz: in_speech is looked at this often

} // namespace

// The engine's decoder and the state of the open utterance. Lives on the
// recognizer's thread only.
class PocketSphinxRecognizer::Decoder
{
public:
    Decoder(PocketSphinxRecognizer &owner, ps_decoder_t *ps, cmd_ln_t *config, qint64 maxUtteranceSamples)
        : m_owner(owner), m_ps(ps), m_config(config), m_maxUtteranceSamples(maxUtteranceSamples)
    {
    }
    ~Decoder()
    {
        if (m_open)
            ps_end_utt(m_ps);
        ps_free(m_ps);
        cmd_ln_free_r(m_config);
    }
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    void feed(quint64 tag, const std::vector<std::int16_t> &samples)
    {
        if (m_open && tag != m_tag)
            cancel();
        for (std::size_t offset = 0; offset < samples.size(); offset += kStepSamples) {
            if (!m_open)
                open(tag);
            const std::size_t count = std::min(kStepSamples, samples.size() - offset);
            if (ps_process_raw(m_ps, samples.data() + offset, count, FALSE, FALSE) < 0) {
                qCWarning(lcSpeech, "Speech decoding step failed; utterance dropped");
                cancel();
                continue;
            }
            const bool inSpeech = ps_get_in_speech(m_ps) != 0;
            if (inSpeech)
                m_heardSpeech = true;
            if (!m_heardSpeech)
                continue;
            m_speechSamples += qint64(count);
            if (!inSpeech || m_speechSamples >= m_maxUtteranceSamples) {
                if (inSpeech)
                    qCInfo(lcSpeech, "Utterance reached its length limit; ended");
                finish();
                continue;
            }
            const QString partial = hypothesis();
            if (!partial.isEmpty() && partial != m_lastPartial) {
                m_lastPartial = partial;
                Q_EMIT m_owner.partialResult(m_tag, partial);
            }
        }
    }

    void end()
    {
        if (m_open)
            finish();
    }

    void cancel()
    {
        if (!m_open)
            return;
        ps_end_utt(m_ps);
        m_open = false;
    }

private:
    void open(quint64 tag)
    {
        ps_start_utt(m_ps);
        m_open = true;
        m_tag = tag;
        m_heardSpeech = false;
        m_speechSamples = 0;
        m_lastPartial.clear();
    }

    void finish()
    {
        ps_end_utt(m_ps);
        m_open = false;
        LearnedMean::shared().takeFrom(m_ps);
        Q_EMIT m_owner.finalResult(m_tag, hypothesis());
    }

    QString hypothesis() const
    {
        const char *text = ps_get_hyp(m_ps, nullptr);
        return text ? QString::fromUtf8(text).trimmed() : QString();
    }

    PocketSphinxRecognizer &m_owner;
    ps_decoder_t *m_ps;
    cmd_ln_t *m_config;
    qint64 m_maxUtteranceSamples;
    bool m_open = false;
    quint64 m_tag = 0;
    bool m_heardSpeech = false;
    qint64 m_speechSamples = 0;
    QString m_lastPartial;
};

PocketSphinxRecognizer::PocketSphinxRecognizer(QObject *parent)
    : PocketSphinxRecognizer(Options{}, parent)
{
}

PocketSphinxRecognizer::PocketSphinxRecognizer(Options options, QObject *parent)
    : SpeechRecognizer(parent), m_options(std::move(options))
{
}

void PocketSphinxRecognizer::start()
{
    if (m_thread.joinable())
        return;
    routeEngineLogOnce();
    m_thread = std::thread([this] { run(); });
}

PocketSphinxRecognizer::~PocketSphinxRecognizer()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_jobs.clear();
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

QString PocketSphinxRecognizer::defaultModelDirectory()
{
    const QString configured = qEnvironmentVariable("KELVRIN_POCKETSPHINX_MODEL");
    return configured.isEmpty() ? QStringLiteral("/usr/share/pocketsphinx/model/en-us") : configured;
}

void PocketSphinxRecognizer::feed16k(std::vector<std::int16_t> samples, quint64 tag)
{
    if (samples.empty())
        return;
    post(Job{Job::Kind::Feed, tag, std::move(samples)});
}

void PocketSphinxRecognizer::feed24k(std::vector<float> samples, quint64 tag)
{
    // The samples one feed leaves over belong to the next feed of the same
    // utterance; a new tag starts a new stream.
    if (tag != m_converterTag) {
        m_converter.reset();
        m_converterTag = tag;
    }
    feed16k(m_converter.push(std::move(samples)), tag);
}

void PocketSphinxRecognizer::endUtterance()
{
    m_converter.reset();
    post(Job{Job::Kind::End, 0, {}});
}

void PocketSphinxRecognizer::cancelUtterance()
{
    m_converter.reset();
    post(Job{Job::Kind::Cancel, 0, {}});
}

void PocketSphinxRecognizer::post(Job job)
{
    start();
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void PocketSphinxRecognizer::run()
{
    // Decoding may lag a little; the interface must not: on a busy machine
    // this thread gives way to the others of the process.
    setpriority(PRIO_PROCESS, pid_t(gettid()), 5);
    const QDir model(m_options.modelDirectory);
    const QString acoustic = model.filePath(QStringLiteral("en-us"));
    const QString language = model.filePath(QStringLiteral("en-us.lm.bin"));
    const QString dictionary = model.filePath(QStringLiteral("cmudict-en-us.dict"));
    std::unique_ptr<Decoder> decoder;
    if (!QFileInfo(acoustic).isDir() || !QFileInfo(language).isFile() || !QFileInfo(dictionary).isFile()) {
        qCWarning(lcSpeech, "Speech model not found in %s", qPrintable(m_options.modelDirectory));
        Q_EMIT failed(QStringLiteral("speech model not found."));
    } else {
        const QByteArray acousticPath = QFile::encodeName(acoustic);
        const QByteArray languagePath = QFile::encodeName(language);
        const QByteArray dictionaryPath = QFile::encodeName(dictionary);
        cmd_ln_t *config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acousticPath.constData(), "-lm",
                                       languagePath.constData(), "-dict", dictionaryPath.constData(), nullptr);
        ps_decoder_t *ps = config ? ps_init(config) : nullptr;
        if (!ps) {
            if (config)
                cmd_ln_free_r(config);
            qCWarning(lcSpeech, "Speech model in %s could not be loaded", qPrintable(m_options.modelDirectory));
            Q_EMIT failed(QStringLiteral("the speech model could not be loaded."));
        } else {
            const qint64 maxSamples = std::max<qint64>(1, m_options.maxUtterance.count() * 16);
            LearnedMean::shared().applyTo(ps);
            decoder = std::make_unique<Decoder>(*this, ps, config, maxSamples);
            qCInfo(lcSpeech, "On-device speech recognizer ready");
            Q_EMIT ready();
        }
    }

    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                break;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        if (!decoder)
            continue;
        switch (job.kind) {
        case Job::Kind::Feed:
            decoder->feed(job.tag, job.samples);
            break;
        case Job::Kind::End:
            decoder->end();
            break;
        case Job::Kind::Cancel:
            decoder->cancel();
            break;
        }
    }
}
