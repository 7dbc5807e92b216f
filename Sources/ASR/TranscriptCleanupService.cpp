#include "TranscriptCleanupService.h"

#include "BoundedHttpCall.h"
#include "KelvrinLogger.h"
#include "NetworkSession.h"
#include "SystemTranscriptionClock.h"
#include "TextMetrics.h"
#include "TextTrim.h"

#include <QNetworkRequest>

#include <nlohmann/json.hpp>

namespace {

// A slow service must cost a transcript line little time: 5 s without
// progress, 10 s in all.
constexpr BoundedHttpCall::Timeouts kTimeouts{std::chrono::seconds(5), std::chrono::seconds(10)};

QUrl endpointFor(QUrl base)
{
    QString path = base.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    base.setPath(path + QStringLiteral("/v1/chat/completions"));
    base.setQuery(QString());
    base.setFragment(QString());
    return base;
}

} // namespace

TranscriptCleanupService::TranscriptCleanupService(QUrl baseUrl, std::shared_ptr<TranscriptionClock> clock,
                                                   QNetworkAccessManager *network)
    : m_endpoint(endpointFor(std::move(baseUrl)))
    , m_clock(clock ? std::move(clock) : std::make_shared<SystemTranscriptionClock>())
    , m_network(network)
{
}

QString TranscriptCleanupService::instructions()
{
    return QStringLiteral(
        "You are a transcription cleanup assistant. Clean up the following speech-to-text output:\n"
        "- Fix punctuation and capitalization\n"
        "- Remove filler words (um, uh, you know)\n"
        "- Remove filler \"like\" (e.g. \"I was like going\") but KEEP meaningful \"like\" (e.g. \"I like this\", "
        "\"looks like\")\n"
        "- Fix obvious transcription errors\n"
        "- Keep the meaning exactly the same\n"
        "- Do NOT add or change content\n"
        "- Do NOT add explanations\n"
        "- Return ONLY the cleaned text");
}

QCoro::Task<QString> TranscriptCleanupService::cleanup(QString text, QString apiKey,
                                                       std::shared_ptr<CancellationFlag> cancel)
{
    if (TextMetrics::characterCount(text) <= 10)
        co_return text;
    const nlohmann::json body = {
        {"model", "gpt-4o-mini"},
        {"max_tokens", 500},
        {"temperature", 0},
        {"messages",
         nlohmann::json::array({{{"role", "system"}, {"content", instructions().toStdString()}},
                                {{"role", "user"}, {"content", text.toStdString()}}})},
    };
    QNetworkRequest request(m_endpoint);
    request.setRawHeader("Authorization", "Bearer " + apiKey.toUtf8());
    request.setRawHeader("Content-Type", "application/json");
    QNetworkAccessManager *network = m_network ? m_network : NetworkSession::shared();
    const auto outcome = co_await BoundedHttpCall::post(network, request, QByteArray::fromStdString(body.dump()),
                                                        kTimeouts, m_clock, cancel);
    if (!outcome.isHttp() && outcome.kind != BoundedHttpCall::Outcome::Kind::TooLarge) {
        qCDebug(KelvrinLogger::transcription, "GPT cleanup error: %s", qPrintable(outcome.transportError));
        co_return text;
    }
    if (!outcome.isHttp() || outcome.status != 200) {
        qCDebug(KelvrinLogger::transcription, "GPT cleanup failed, using original text");
        co_return text;
    }
    const auto json = nlohmann::json::parse(outcome.body.constData(), outcome.body.constData() + outcome.body.size(),
                                            nullptr, false);
    if (!json.is_object() || !json.contains("choices") || !json["choices"].is_array())
        co_return text;
    const auto &choices = json["choices"];
    if (choices.empty())
        co_return text;
    const auto &first = choices.front();
    if (!first.is_object() || !first.contains("message") || !first["message"].is_object())
        co_return text;
    const auto &message = first["message"];
    if (!message.contains("content") || !message["content"].is_string())
        co_return text;
    const QString cleaned = TextTrim::whitespaceAndNewlines(QString::fromStdString(message["content"].get<std::string>()));
    // An empty answer would erase what was said.
    if (cleaned.isEmpty()) {
        qCDebug(KelvrinLogger::transcription, "GPT cleanup failed, using original text");
        co_return text;
    }
    qCDebug(KelvrinLogger::transcription, "GPT cleanup: '%s' -> '%s'", qPrintable(text), qPrintable(cleaned));
    co_return cleaned;
}
