#include "PocketSphinxRecognizer.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lcSpeech, "com.kelvrin.app.speech", QtInfoMsg)

constexpr std::size_t kStepSamples = 1600; // 100 ms at 16 kHz: in_speech is looked at this often

} // namespace

// The engine's decoder and the state of the open utterance. Lives on the
// recognizer's thread only.
class PocketSphinxRecognizer::Decoder
{
public:
    Decoder(PocketSphinxRecognizer &owner, std::unique_ptr<SpeechDecoder> engine, qint64 maxUtteranceSamples)
        : m_owner(owner), m_engine(std::move(engine)), m_maxUtteranceSamples(maxUtteranceSamples)
    {
    }
    ~Decoder()
    {
        if (m_open)
            m_engine->endUtterance(false);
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
            if (!m_engine->process(samples.data() + offset, count)) {
                qCWarning(lcSpeech, "Speech decoding step failed; utterance dropped");
                cancel();
                continue;
            }
            const bool inSpeech = m_engine->inSpeech();
            if (inSpeech)
                m_heardSpeech = true;
            if (!m_heardSpeech)
                continue;
            m_speechSamples += qint64(count);
            if (!inSpeech || m_speechSamples >= m_maxUtteranceSamples) {
                if (inSpeech)
                    qCDebug(lcSpeech, "Utterance reached its length limit; ended");
                finish();
                continue;
            }
            const QString partial = m_engine->hypothesis();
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
        m_engine->endUtterance(false);
        m_open = false;
    }

private:
    void open(quint64 tag)
    {
        m_engine->startUtterance();
        m_open = true;
        m_tag = tag;
        m_heardSpeech = false;
        m_speechSamples = 0;
        m_lastPartial.clear();
    }

    void finish()
    {
        m_engine->endUtterance(true);
        m_open = false;
        Q_EMIT m_owner.finalResult(m_tag, m_engine->hypothesis());
    }

    PocketSphinxRecognizer &m_owner;
    std::unique_ptr<SpeechDecoder> m_engine;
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
    std::unique_ptr<Decoder> decoder;
    if (!QFileInfo(model.filePath(QStringLiteral("en-us"))).isDir()
        || !QFileInfo(model.filePath(QStringLiteral("en-us.lm.bin"))).isFile()
        || !QFileInfo(model.filePath(QStringLiteral("cmudict-en-us.dict"))).isFile()) {
        qCWarning(lcSpeech, "Speech model not found in %s", qPrintable(m_options.modelDirectory));
        Q_EMIT failed(QStringLiteral("speech model not found."));
    } else {
        // The engine's module is loaded here, off the owner's thread, the first
        // time on-device recognition runs.
        QString error;
        std::unique_ptr<SpeechDecoder> engine = SpeechDecoder::load(m_options.modelDirectory, &error);
        if (!engine) {
            qCWarning(lcSpeech, "On-device speech recognizer could not start: %s", qPrintable(error));
            Q_EMIT failed(error);
        } else {
            const qint64 maxSamples = std::max<qint64>(1, m_options.maxUtterance.count() * 16);
            decoder = std::make_unique<Decoder>(*this, std::move(engine), maxSamples);
            qCDebug(lcSpeech, "On-device speech recognizer ready");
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
