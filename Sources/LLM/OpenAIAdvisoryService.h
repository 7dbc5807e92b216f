#pragma once

#include "AdvisoryService.h"
#include "ChatHttpExchange.h"

#include <QByteArray>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

// The one network client of every language-model request: POST to the
// backend's chat endpoint with the account's bearer credential, answered by a
// server-sent-event stream of chat-completion chunks. Its settings are fixed
// at construction; each request copies what it needs, so several streams run
// side by side and share only the network session. Main thread.
//
// The live advice stream refreshes the credential once after HTTP 401 and
// resends after back-off waits on 429 and 5xx; the job-description requests
// only refresh once. A cancelled request sends nothing more.
class OpenAIAdvisoryService : public AdvisoryService
{
public:
    // The account's bearer credential; none while signed out.
    using AuthProvider = std::function<QCoro::Task<std::optional<QString>>()>;
    // Renews the account after a 401; whether a credential is available now.
    using UnauthorizedHandler = std::function<QCoro::Task<bool>()>;

    struct Timings
    {
        // No data for this long fails the request as timed out.
        std::chrono::milliseconds idleTimeout{20'000};
        // The whole request, from sending to the last line.
        std::chrono::milliseconds requestTimeout{120'000};
        // Back-off waits are unit * 2^attempt (1 s, then 2 s).
        std::chrono::milliseconds backoffUnit{1'000};
    };

    struct Configuration
    {
        // Bearer key used only when no credential provider is set.
        QString apiKey;
        // Base of a chat-completions API; "/chat/completions" is appended.
        QUrl baseURL;
        QString model = QStringLiteral("gpt-4o");
        QString deliberationModel = QStringLiteral("gpt-4o");
        // The session that carries every request; the thread's shared one when null.
        QNetworkAccessManager *urlSession = nullptr;
        std::optional<QUrl> endpointOverride;
        std::optional<QUrl> legacyEndpointOverride;
        AuthProvider authProvider;
        UnauthorizedHandler onUnauthorized;
        bool useTypedV2Contract = true;
        Timings timings;
        // Caps on a line and on the whole body of each reply.
        ChatHttpExchange::Caps replyCaps;
    };

    explicit OpenAIAdvisoryService(Configuration configuration);

    // Used when the base address gives no valid endpoint.
    static QUrl publicChatCompletionsURL();

    const QUrl &endpoint() const { return m_endpoint; }
    const QUrl &legacyEndpoint() const { return m_legacyEndpoint; }
    const QString &model() const { return m_model; }
    const QString &deliberationModel() const { return m_deliberationModel; }
    bool useTypedV2Contract() const { return m_useTypedV2Contract; }

    // The concatenated text of the streamed request.
    QCoro::Task<QString> generateAdvisory(AdvisoryContext context) override;
    std::shared_ptr<AdvisoryStream> generateAdvisoryStream(const AdvisoryContext &context) override;
    QCoro::Task<QString> analyzeJD(QString jd) override;
    QCoro::Task<JDAnalysis> analyzeJDStructured(QString jd) override;

    // "HTTP <status>: <detail>" for an error answer.
    static QString parseOpenAIError(const QByteArray &data, int statusCode);

    // The streamed request's body (typed form) for a context and its prompts.
    nlohmann::json streamRequestBody(const AdvisoryContext &context, const QString &systemPrompt,
                                     const QString &userPrompt) const;
    static int maxTokens(const AdvisoryContext &context);
    // The two job-description request bodies.
    nlohmann::json analyzeJDBody(const QString &jd) const;
    static nlohmann::json analyzeJDStructuredBody(const QString &jd);
    static nlohmann::json jdAnalysisSchema();

private:
    struct RequestSetup
    {
        QUrl endpoint;
        QString apiKey;
        QPointer<QNetworkAccessManager> session;
        bool hasSession = false;
        AuthProvider authProvider;
        UnauthorizedHandler onUnauthorized;
        Timings timings;
        ChatHttpExchange::Caps replyCaps;
    };
    RequestSetup setupFor(const QUrl &endpoint) const;

    static QCoro::Task<void> runStream(RequestSetup setup, AdvisoryContext context, nlohmann::json bodyTemplate,
                                       std::shared_ptr<AdvisoryStream> stream);
    static QCoro::Task<QString> proxyCompletion(RequestSetup setup, nlohmann::json body);
    static QCoro::Task<QByteArray> directRequest(RequestSetup setup, nlohmann::json body, int *status);

    QString m_apiKey;
    QUrl m_endpoint;
    QUrl m_legacyEndpoint;
    QString m_model;
    QString m_deliberationModel;
    QPointer<QNetworkAccessManager> m_session;
    bool m_hasSession = false;
    AuthProvider m_authProvider;
    UnauthorizedHandler m_onUnauthorized;
    bool m_useTypedV2Contract;
    Timings m_timings;
    ChatHttpExchange::Caps m_replyCaps;
};
