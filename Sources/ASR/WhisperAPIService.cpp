#include "WhisperAPIService.h"

#include "BoundedHttpCall.h"
#include "NetworkSession.h"
#include "SystemTranscriptionClock.h"
#include "TranscriptionError.h"

#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <cmath>

namespace {

QUrl endpointFor(QUrl base)
{
    QString path = base.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    base.setPath(path + QStringLiteral("/v1/audio/transcriptions"));
    base.setQuery(QString());
    base.setFragment(QString());
    return base;
}

void appendField(QByteArray &body, const QByteArray &boundary, const char *name, const QByteArray &value)
{
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + QByteArray(name) + "\"\r\n\r\n";
    body += value + "\r\n";
}

} // namespace

WhisperAPIService::WhisperAPIService(QString apiKey, QUrl baseUrl, std::shared_ptr<TranscriptionClock> clock,
                                     QNetworkAccessManager *network)
    : m_apiKey(std::move(apiKey))
    , m_endpoint(endpointFor(std::move(baseUrl)))
    , m_clock(clock ? std::move(clock) : std::make_shared<SystemTranscriptionClock>())
    , m_network(network)
    , m_boundaryMaker([] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1(); })
{
}

QByteArray WhisperAPIService::multipartBody(const QByteArray &boundary, const QByteArray &audioData,
                                            const QString &prompt)
{
    QByteArray body;
    body.reserve(audioData.size() + 1024);
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n";
    body += "Content-Type: audio/wav\r\n\r\n";
    body += audioData;
    body += "\r\n";
    appendField(body, boundary, "model", "whisper-1");
    appendField(body, boundary, "language", "en");
    appendField(body, boundary, "temperature", "0");
    if (!prompt.isEmpty())
        appendField(body, boundary, "prompt", prompt.toUtf8());
    appendField(body, boundary, "response_format", "json");
    body += "--" + boundary + "--\r\n";
    return body;
}

QCoro::Task<QString> WhisperAPIService::transcribe(QByteArray audioData)
{
    co_return co_await transcribe(std::move(audioData), QString());
}

QCoro::Task<QString> WhisperAPIService::transcribe(QByteArray audioData, QString prompt,
                                                   std::shared_ptr<CancellationFlag> cancel)
{
    const QByteArray boundary = m_boundaryMaker();
    QNetworkRequest request(m_endpoint);
    request.setRawHeader("Authorization", "Bearer " + m_apiKey.toUtf8());
    request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    const QByteArray body = multipartBody(boundary, audioData, prompt);
    auto clock = m_clock;
    QNetworkAccessManager *network = m_network ? m_network : NetworkSession::shared();
    const auto timeouts = m_timeouts;

    for (int attempt = 0;; ++attempt) {
        const auto outcome = co_await BoundedHttpCall::post(network, request, body, timeouts, clock, cancel);
        std::optional<TranscriptionError> failure;
        bool retryable = true;
        switch (outcome.kind) {
        case BoundedHttpCall::Outcome::Kind::Cancelled:
            throw TranscriptionError::cancelled();
        case BoundedHttpCall::Outcome::Kind::TooLarge:
            failure = TranscriptionError::invalidResponse();
            break;
        case BoundedHttpCall::Outcome::Kind::Transport:
        case BoundedHttpCall::Outcome::Kind::TimedOut:
            failure = TranscriptionError::transport(outcome.transportError);
            break;
        case BoundedHttpCall::Outcome::Kind::Http:
            if (outcome.status == 200) {
                const auto json = nlohmann::json::parse(outcome.body.constData(),
                                                        outcome.body.constData() + outcome.body.size(), nullptr,
                                                        false);
                if (json.is_object() && json.contains("text") && json["text"].is_string())
                    co_return QString::fromStdString(json["text"].get<std::string>());
                failure = TranscriptionError::decoding(QStringLiteral("no \"text\" in the reply"));
                break;
            }
            {
                QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                QString message = decoder.decode(outcome.body);
                if (decoder.hasError())
                    message = QStringLiteral("Unknown error");
                failure = TranscriptionError::apiError(outcome.status, message);
                // Client errors would fail the same way again; a redirect is
                // never followed, so it cannot succeed on a retry either.
                retryable = !(outcome.status >= 300 && outcome.status <= 499);
            }
            break;
        }
        if (!retryable || attempt + 1 >= MaxAttempts)
            throw *failure;
        // 2^k s plus up to 20 % jitter.
        const double base = std::pow(2.0, attempt) * 1000.0;
        const double jitter = QRandomGenerator::global()->generateDouble() * 0.2 * base;
        co_await clock->sleep(std::chrono::milliseconds(qint64(base + jitter)), cancel);
        if (cancel && cancel->isCancelled())
            throw TranscriptionError::cancelled();
    }
}
