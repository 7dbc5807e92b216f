#include "OpenAIAdvisoryService.h"

#include "AdvisoryError.h"
#include "AdvisoryMessages.h"
#include "AdvisoryRequestError.h"
#include "ChatCompletionChunk.h"
#include "NetworkSession.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QNetworkAccessManager>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace {

struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};
using ExchangePtr = std::unique_ptr<ChatHttpExchange, DeleteLater>;

std::string utf8(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

QByteArray serialize(const nlohmann::json &body)
{
    try {
        const std::string text = body.dump();
        return QByteArray(text.data(), qsizetype(text.size()));
    } catch (const nlohmann::json::exception &error) {
        throw AdvisoryRequestError(AdvisoryRequestError::Case::encoding, QString::fromUtf8(error.what()));
    }
}

QNetworkRequest chatRequest(const QUrl &endpoint, const QString &token)
{
    QNetworkRequest request(endpoint);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return request;
}

QCoro::Task<QString> currentToken(OpenAIAdvisoryService::AuthProvider provider, QString apiKey)
{
    if (!provider)
        co_return apiKey;
    const std::optional<QString> token = co_await provider();
    co_return token.value_or(QString());
}

ChatHttpExchange::Timeouts timeoutsOf(const OpenAIAdvisoryService::Timings &timings)
{
    return {timings.idleTimeout, timings.requestTimeout};
}

QNetworkAccessManager *networkOf(const QPointer<QNetworkAccessManager> &session, bool hasSession)
{
    if (hasSession)
        return session.data(); // null when the session is gone: the request fails
    return NetworkSession::shared();
}

std::pair<QString, QString> buildPrompts(AdvisoryContext context)
{
    return {context.buildSystemPrompt(), context.buildUserPrompt()};
}

std::exception_ptr cancellation()
{
    return std::make_exception_ptr(AdvisoryRequestError(AdvisoryRequestError::Case::cancelled));
}

} // namespace

OpenAIAdvisoryService::OpenAIAdvisoryService(Configuration configuration)
    : m_apiKey(std::move(configuration.apiKey))
    , m_model(std::move(configuration.model))
    , m_deliberationModel(std::move(configuration.deliberationModel))
    , m_session(configuration.urlSession)
    , m_hasSession(configuration.urlSession != nullptr)
    , m_authProvider(std::move(configuration.authProvider))
    , m_onUnauthorized(std::move(configuration.onUnauthorized))
    , m_useTypedV2Contract(configuration.useTypedV2Contract)
    , m_timings(configuration.timings)
    , m_replyCaps(configuration.replyCaps)
{
    if (configuration.endpointOverride) {
        m_endpoint = *configuration.endpointOverride;
    } else {
        QString base = configuration.baseURL.toString();
        if (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        const QUrl url(base + QStringLiteral("/chat/completions"), QUrl::StrictMode);
        m_endpoint = (url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty()) ? url
                                                                                          : publicChatCompletionsURL();
    }
    m_legacyEndpoint = configuration.legacyEndpointOverride.value_or(m_endpoint);
}

QUrl OpenAIAdvisoryService::publicChatCompletionsURL()
{
    return QUrl(QStringLiteral("https://api.openai.com/v1/chat/completions"));
}

OpenAIAdvisoryService::RequestSetup OpenAIAdvisoryService::setupFor(const QUrl &endpoint) const
{
    return RequestSetup{endpoint, m_apiKey, m_session, m_hasSession, m_authProvider, m_onUnauthorized, m_timings,
                        m_replyCaps};
}

int OpenAIAdvisoryService::maxTokens(const AdvisoryContext &context)
{
    switch (context.mode) {
    case AdvisoryMode::realtime:
        return 350;
    case AdvisoryMode::whatShouldISay:
        return context.isCodingCapture ? 1400 : 600;
    case AdvisoryMode::followUp:
        return 400;
    case AdvisoryMode::summary:
        return 1200;
    case AdvisoryMode::jobanalysis:
        return 1000;
    }
    return 600;
}

nlohmann::json OpenAIAdvisoryService::streamRequestBody(const AdvisoryContext &context, const QString &systemPrompt,
                                                        const QString &userPrompt) const
{
    const bool deliberate = context.mode == AdvisoryMode::summary || context.mode == AdvisoryMode::jobanalysis;
    nlohmann::json refs = nlohmann::json::array();
    for (const QString &ref : context.contextRefs)
        refs.push_back(utf8(ref));
    return {
        {"model", utf8(deliberate ? m_deliberationModel : m_model)},
        {"messages", AdvisoryMessages::build(systemPrompt, userPrompt, context.imageBase64)},
        {"max_tokens", maxTokens(context)},
        {"temperature", 0.7},
        {"mode", utf8(advisoryModeRawValue(context.mode))},
        {"preset_id", utf8(context.preset.id)},
        {"context_refs", std::move(refs)},
    };
}

std::shared_ptr<AdvisoryStream> OpenAIAdvisoryService::generateAdvisoryStream(const AdvisoryContext &context)
{
    auto stream = AdvisoryStream::create();
    // The body without its messages; they are added once the prompts are built.
    nlohmann::json bodyTemplate = streamRequestBody(context, QString(), QString());
    runStream(setupFor(m_endpoint), context, std::move(bodyTemplate), stream);
    return stream;
}

QCoro::Task<void> OpenAIAdvisoryService::runStream(RequestSetup setup, AdvisoryContext context,
                                                   nlohmann::json bodyTemplate, std::shared_ptr<AdvisoryStream> stream)
{
    try {
        // Prompt assembly reads the knowledge index: keep it off the main thread.
        // (No capturing lambda inside the co_await: GCC 12 destroys its
        // captures twice.)
        QFuture<std::pair<QString, QString>> building = QtConcurrent::run(&buildPrompts, context);
        const std::pair<QString, QString> prompts = co_await building;
        if (stream->isTerminated()) {
            stream->finish(cancellation());
            co_return;
        }
        nlohmann::json body = std::move(bodyTemplate);
        body["messages"] = AdvisoryMessages::build(prompts.first, prompts.second, context.imageBase64);
        const QByteArray payload = serialize(body);

        int attempt = 0;
        bool refreshed = false;
        while (true) {
            const QString token = co_await currentToken(setup.authProvider, setup.apiKey);
            if (stream->isTerminated()) {
                stream->finish(cancellation());
                co_return;
            }
            ExchangePtr exchange(new ChatHttpExchange(networkOf(setup.session, setup.hasSession),
                                                      chatRequest(setup.endpoint, token), payload,
                                                      timeoutsOf(setup.timings), setup.replyCaps));
            stream->setOnTermination([watched = QPointer<ChatHttpExchange>(exchange.get())] {
                if (watched)
                    watched->cancel();
            });
            co_await exchange->waitForHead();
            if (!exchange->isHttp())
                throw AdvisoryError::apiError(QStringLiteral("Invalid HTTP response"));

            const int status = exchange->status();
            if (status == 200) {
                while (!stream->isTerminated()) {
                    const std::optional<QByteArray> line = co_await exchange->readLine();
                    if (!line)
                        break;
                    const auto event = ChatCompletionChunk::readEventLine(*line);
                    if (event.kind == ChatCompletionChunk::EventLine::Kind::done)
                        break;
                    if (event.kind == ChatCompletionChunk::EventLine::Kind::text)
                        stream->yield(event.text);
                }
                stream->finish();
                co_return;
            }

            const QByteArray errorBody = co_await exchange->readAll();
            stream->setOnTermination(nullptr);
            exchange.reset();
            if (status == 401 && setup.onUnauthorized && !refreshed) {
                const bool renewed = co_await setup.onUnauthorized();
                if (stream->isTerminated()) {
                    stream->finish(cancellation());
                    co_return;
                }
                if (renewed) {
                    refreshed = true;
                    continue;
                }
            }
            const QString message = parseOpenAIError(errorBody, status);
            const bool retryable = status == 429 || (status >= 500 && status <= 599);
            if (retryable && attempt != 2 && !stream->isTerminated()) {
                co_await QCoro::sleepFor(setup.timings.backoffUnit * (1 << attempt));
                ++attempt;
                // Nothing is sent once the consumer has gone.
                if (stream->isTerminated()) {
                    stream->finish(cancellation());
                    co_return;
                }
                continue;
            }
            throw AdvisoryError::apiError(message);
        }
    } catch (...) {
        stream->finish(std::current_exception());
    }
}

QCoro::Task<QString> OpenAIAdvisoryService::generateAdvisory(AdvisoryContext context)
{
    auto stream = generateAdvisoryStream(context);
    QString answer;
    while (const std::optional<QString> piece = co_await stream->next())
        answer += *piece;
    co_return answer;
}

QString OpenAIAdvisoryService::parseOpenAIError(const QByteArray &data, int statusCode)
{
    const QString prefix = QStringLiteral("HTTP ") + QString::number(statusCode) + QStringLiteral(": ");
    const auto json = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
    if (!json.is_discarded() && json.is_object()) {
        const auto error = json.find("error");
        if (error != json.end() && error->is_object()) {
            const auto message = error->find("message");
            if (message != error->end() && message->is_string())
                return prefix + QString::fromStdString(message->get<std::string>());
        }
        const auto detail = json.find("detail");
        if (detail != json.end() && detail->is_string())
            return prefix + QString::fromStdString(detail->get<std::string>());
        if (detail != json.end() && detail->is_object())
            return prefix + QString::fromStdString(detail->dump());
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(data);
    if (!decoder.hasError())
        return prefix + text;
    return prefix + QStringLiteral("No response body");
}

// Job-description requests

nlohmann::json OpenAIAdvisoryService::analyzeJDBody(const QString &jd) const
{
    const QString prompt = QStringLiteral("Analyze the following Job Description for the target role:\n\n") + jd
        + QStringLiteral("\n\nExtract information in this EXACT format:\n[STRATEGIC CHALLENGES]\n(List top 3 challenges "
                         "here)\n\n[STAR PROMPTS]\n(List 3 prompts here)\n\n[REGULATORY MAPPING]\n(List relevant "
                         "frameworks)\n\n[EXECUTIVE TONE]\n(Describe recommended tone)\n\n[COMPANY "
                         "INTEL]\n(Extrapolate cultural/strategic info from JD)\n\n[COMPENSATION INTEL]\n(Identify "
                         "salary/bonus/equity info if present)");
    return {
        {"model", utf8(m_deliberationModel)},
        {"messages",
         nlohmann::json::array({
             {{"role", "system"}, {"content", "You are an expert executive recruiter and career coach."}},
             {{"role", "user"}, {"content", utf8(prompt)}},
         })},
        {"max_tokens", 800},
        {"temperature", 0.5},
    };
}

nlohmann::json OpenAIAdvisoryService::jdAnalysisSchema()
{
    using json = nlohmann::json;
    const json stringType = {{"type", "string"}};
    const json nullableString = {{"type", json::array({"string", "null"})}};
    return {
        {"type", "object"},
        {"properties",
         {
             {"strategicChallenges",
              {{"type", "array"}, {"items", stringType}, {"description", "Top 3 strategic challenges from the JD"}}},
             {"starPrompts",
              {{"type", "array"},
               {"items",
                {{"type", "object"},
                 {"properties", {{"situation", stringType}, {"question", stringType}}},
                 {"required", json::array({"situation", "question"})},
                 {"additionalProperties", false}}}}},
             {"regulatoryFrameworks", {{"type", "array"}, {"items", stringType}}},
             {"executiveTone", stringType},
             {"companyIntel", stringType},
             {"compensationIntel",
              {{"type", "object"},
               {"properties",
                {{"salaryRange", nullableString},
                 {"equityMentioned", {{"type", "boolean"}}},
                 {"bonusStructure", nullableString},
                 {"negotiationContext", stringType}}},
               {"required", json::array({"salaryRange", "equityMentioned", "bonusStructure", "negotiationContext"})},
               {"additionalProperties", false}}},
             {"predictedQuestions",
              {{"type", "array"},
               {"items",
                {{"type", "object"},
                 {"properties",
                  {{"category", stringType},
                   {"question", stringType},
                   {"reasoning", stringType},
                   {"starApproach", stringType}}},
                 {"required", json::array({"category", "question", "reasoning", "starApproach"})},
                 {"additionalProperties", false}}}}},
         }},
        {"required",
         json::array({"strategicChallenges", "starPrompts", "regulatoryFrameworks", "executiveTone", "companyIntel",
                      "compensationIntel", "predictedQuestions"})},
        {"additionalProperties", false},
    };
}

nlohmann::json OpenAIAdvisoryService::analyzeJDStructuredBody(const QString &jd)
{
    const QString prompt = QStringLiteral("Analyze this Job Description for the target role:\n\n") + jd
        + QStringLiteral(
            "\n\nExtract:\n1. strategicChallenges: Top 3 problems the organization wants this hire to solve\n2. "
            "starPrompts: 3 STAR story prompts (situation context + question to prepare for)\n3. regulatoryFrameworks: "
            "Relevant frameworks mentioned or implied (NIST, SOC2, ISO, etc.)\n4. executiveTone: Recommended "
            "communication style (Risk-Focused, Growth-Focused, Compliance-Focused)\n5. companyIntel: "
            "Cultural/strategic insights extractable from JD language\n6. compensationIntel: Any salary, bonus, or "
            "equity information if present\n7. predictedQuestions: 5-7 interview questions likely based on the "
            "requirements");
    const char *system = "You are an expert recruiter and interview coach analyzing job descriptions.\nExtract "
                         "information ONLY from what is explicitly stated in the JD.\nIf information is not present, "
                         "use null for optional fields or empty arrays.\nDo NOT invent or assume information not in "
                         "the source text.";
    return {
        {"model", "gpt-4o-2024-08-06"},
        {"messages",
         nlohmann::json::array({
             {{"role", "system"}, {"content", system}},
             {{"role", "user"}, {"content", utf8(prompt)}},
         })},
        {"response_format",
         {{"type", "json_schema"},
          {"json_schema", {{"name", "jd_analysis"}, {"strict", true}, {"schema", jdAnalysisSchema()}}}}},
        {"temperature", 0.3},
    };
}

QCoro::Task<QString> OpenAIAdvisoryService::proxyCompletion(RequestSetup setup, nlohmann::json body)
{
    const QByteArray payload = serialize(body);
    bool refreshed = false;
    while (true) {
        const QString token = co_await currentToken(setup.authProvider, setup.apiKey);
        ExchangePtr exchange(new ChatHttpExchange(networkOf(setup.session, setup.hasSession),
                                                  chatRequest(setup.endpoint, token), payload,
                                                  timeoutsOf(setup.timings), setup.replyCaps));
        co_await exchange->waitForHead();
        if (!exchange->isHttp())
            throw AdvisoryError::apiError(QStringLiteral("Invalid HTTP response"));
        const int status = exchange->status();
        if (status == 200) {
            QString result;
            while (const std::optional<QByteArray> line = co_await exchange->readLine()) {
                const auto event = ChatCompletionChunk::readEventLine(*line);
                if (event.kind == ChatCompletionChunk::EventLine::Kind::done)
                    break;
                if (event.kind == ChatCompletionChunk::EventLine::Kind::text)
                    result += event.text;
            }
            if (result.isEmpty())
                throw AdvisoryError::apiError(QStringLiteral("Empty response from the coaching service"));
            co_return result;
        }
        const QByteArray errorBody = co_await exchange->readAll();
        exchange.reset();
        if (status == 401 && setup.onUnauthorized && !refreshed) {
            if (co_await setup.onUnauthorized()) {
                refreshed = true;
                continue;
            }
        }
        throw AdvisoryError::apiError(parseOpenAIError(errorBody, status));
    }
}

QCoro::Task<QByteArray> OpenAIAdvisoryService::directRequest(RequestSetup setup, nlohmann::json body, int *status)
{
    const QByteArray payload = serialize(body);
    ExchangePtr exchange(new ChatHttpExchange(networkOf(setup.session, setup.hasSession),
                                              chatRequest(setup.endpoint, setup.apiKey), payload,
                                              timeoutsOf(setup.timings), setup.replyCaps));
    co_await exchange->waitForHead();
    QByteArray reply = co_await exchange->readAll();
    *status = exchange->isHttp() ? exchange->status() : -1;
    co_return reply;
}

QCoro::Task<QString> OpenAIAdvisoryService::analyzeJD(QString jd)
{
    const nlohmann::json body = analyzeJDBody(jd);
    if (m_authProvider) {
        RequestSetup proxied = setupFor(m_legacyEndpoint);
        co_return co_await proxyCompletion(std::move(proxied), body);
    }

    int status = 0;
    RequestSetup direct = setupFor(m_endpoint);
    const QByteArray reply = co_await directRequest(std::move(direct), body, &status);
    if (status != 200)
        throw AdvisoryError::apiError(QStringLiteral("JD analysis failed - ") + parseOpenAIError(reply, status));
    try {
        co_return ChatCompletionChunk::responseContent(reply).value_or(QString());
    } catch (const std::invalid_argument &) {
        throw AdvisoryRequestError(AdvisoryRequestError::Case::decoding);
    }
}

QCoro::Task<JDAnalysis> OpenAIAdvisoryService::analyzeJDStructured(QString jd)
{
    const nlohmann::json body = analyzeJDStructuredBody(jd);
    QString text;
    if (m_authProvider) {
        RequestSetup proxied = setupFor(m_legacyEndpoint);
        text = co_await proxyCompletion(std::move(proxied), body);
    } else {
        int status = 0;
        RequestSetup direct = setupFor(m_endpoint);
        const QByteArray reply = co_await directRequest(std::move(direct), body, &status);
        if (status == -1)
            throw AdvisoryError::apiError(QStringLiteral("Invalid HTTP response"));
        if (status != 200)
            throw AdvisoryError::apiError(QStringLiteral("Structured JD analysis failed - ")
                                          + parseOpenAIError(reply, status));
        std::optional<QString> content;
        try {
            content = ChatCompletionChunk::responseContent(reply);
        } catch (const std::invalid_argument &) {
            throw AdvisoryRequestError(AdvisoryRequestError::Case::decoding);
        }
        if (!content)
            throw AdvisoryError::apiError(QStringLiteral("Empty response from structured analysis"));
        text = *content;
    }
    const QByteArray bytes = text.toUtf8();
    try {
        co_return nlohmann::json::parse(bytes.begin(), bytes.end()).get<JDAnalysis>();
    } catch (const nlohmann::json::exception &error) {
        throw AdvisoryRequestError(AdvisoryRequestError::Case::decoding, QString::fromUtf8(error.what()));
    }
}
