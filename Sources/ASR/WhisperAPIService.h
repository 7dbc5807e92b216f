#pragma once

#include "BoundedHttpCall.h"
#include "TranscriptionClock.h"
#include "TranscriptionService.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;

// File-upload transcription on the OpenAI audio transcriptions API: each WAV
// goes up as a multipart form (fixed model, language and temperature, the
// prompt when there is one), with up to three attempts. A client error, a
// redirect or a cancellation ends at once; server and transport failures are
// retried after about 1 s and 2 s. An attempt times out after 60 s without
// progress or 120 s in all.
class WhisperAPIService : public TranscriptionService
{
public:
    // Parts of a form: the boundary is random per request, tests pick it.
    using BoundaryMaker = std::function<QByteArray()>;

    static constexpr int MaxAttempts = 3;

    // `baseUrl` is the API's root ("https://api.openai.com"); the request goes
    // to its "/v1/audio/transcriptions". The network session defaults to the
    // thread's shared one; the clock to the system clock.
    WhisperAPIService(QString apiKey, QUrl baseUrl, std::shared_ptr<TranscriptionClock> clock = {},
                      QNetworkAccessManager *network = nullptr);

    QCoro::Task<QString> transcribe(QByteArray audioData) override;
    QCoro::Task<QString> transcribe(QByteArray audioData, QString prompt,
                                    std::shared_ptr<CancellationFlag> cancel = {}) override;

    const QUrl &endpoint() const { return m_endpoint; }
    void setBoundaryMaker(BoundaryMaker maker) { m_boundaryMaker = std::move(maker); }
    void setRequestTimeouts(BoundedHttpCall::Timeouts timeouts) { m_timeouts = timeouts; }

    // The multipart body of one upload.
    static QByteArray multipartBody(const QByteArray &boundary, const QByteArray &audioData, const QString &prompt);

private:
    QString m_apiKey;
    QUrl m_endpoint;
    std::shared_ptr<TranscriptionClock> m_clock;
    QNetworkAccessManager *m_network;
    BoundaryMaker m_boundaryMaker;
    BoundedHttpCall::Timeouts m_timeouts{std::chrono::seconds(60), std::chrono::seconds(120)};
};
