#include "FakeChatService.h"

#include "DemoChatReply.h"
#include "FakeAuthService.h"

#include <QTimer>

QString FakeChatService::path()
{
    return QStringLiteral("/v2/llm/chat");
}

QByteArray FakeChatService::chunkLine(const QString &text)
{
    const nlohmann::json chunk = {
        {"id", "chatcmpl-standin"},
        {"object", "chat.completion.chunk"},
        {"choices", nlohmann::json::array({{{"index", 0}, {"delta", {{"content", text.toStdString()}}},
                                             {"finish_reason", nullptr}}})},
    };
    return "data: " + QByteArray::fromStdString(chunk.dump()) + "\n\n";
}

FakeChatService::Answer FakeChatService::Answer::deltas(const QStringList &texts, std::chrono::milliseconds delay)
{
    Answer answer;
    for (const QString &text : texts)
        answer.pieces.append({chunkLine(text), delay});
    answer.pieces.append({"data: [DONE]\n\n", delay});
    answer.text = texts.join(QString());
    return answer;
}

FakeChatService::Answer FakeChatService::Answer::lines(const QList<QByteArray> &lines, std::chrono::milliseconds delay)
{
    Answer answer;
    for (const QByteArray &line : lines)
        answer.pieces.append({line + "\n", delay});
    return answer;
}

FakeChatService::Answer FakeChatService::Answer::error(int status, const QByteArray &body,
                                                       const QByteArray &contentType)
{
    Answer answer;
    answer.status = status;
    answer.contentType = contentType;
    answer.pieces.append({body, {}});
    return answer;
}

FakeChatService::Answer FakeChatService::Answer::stallAfter(const QStringList &texts)
{
    Answer answer;
    for (const QString &text : texts)
        answer.pieces.append({chunkLine(text), {}});
    answer.end = false;
    return answer;
}

FakeChatService::Answer FakeChatService::Answer::cutAfter(const QStringList &texts, FakeHttpExchange::Framing framing)
{
    Answer answer;
    for (const QString &text : texts)
        answer.pieces.append({chunkLine(text), {}});
    answer.framing = framing;
    answer.drop = true;
    return answer;
}

FakeChatService::Answer FakeChatService::Answer::silence()
{
    Answer answer;
    answer.sendHead = false;
    answer.end = false;
    return answer;
}

FakeChatService::Answer FakeChatService::Answer::reply()
{
    Answer answer;
    answer.fromRequest = true;
    return answer;
}

FakeChatService::FakeChatService(FakeAuthService *auth)
    : m_auth(auth)
    , m_checksAuth(auth != nullptr)
{
}

void FakeChatService::enqueueStatuses(const QList<int> &statuses)
{
    for (int status : statuses) {
        if (status == 200)
            enqueue(m_defaultReply.isEmpty() ? Answer::reply() : Answer::deltas(m_defaultReply));
        else
            enqueue(Answer::error(status, QByteArray::fromStdString(
                                              nlohmann::json{{"error", {{"message", "status " + std::to_string(status)}}}}
                                                  .dump())));
    }
}

bool FakeChatService::handle(const FakeHttpRequest &request, FakeHttpExchange exchange)
{
    if (request.path != path())
        return false;
    if (request.method != "POST") {
        exchange.respondJson(405, {{"error", {{"message", "method not allowed"}}}});
        return true;
    }
    const nlohmann::json body = nlohmann::json::parse(request.body.toStdString(), nullptr, false);
    if (isRecording())
        m_received.append({request.bearerToken(), body});
    Q_EMIT requestArrived(++m_requestCount);

    if (m_checksAuth) {
        if (!m_auth || !m_auth->userForAccessToken(QString::fromUtf8(request.bearerToken()))) {
            exchange.respondJson(401, {{"error", {{"message", "invalid or expired token"}}}});
            return true;
        }
    }
    Answer answer = !m_script.isEmpty()  ? m_script.dequeue()
        : m_defaultReply.isEmpty()       ? Answer::reply()
                                         : Answer::deltas(m_defaultReply);
    if (answer.fromRequest)
        answer = Answer::deltas(DemoChatReply::pieces(DemoChatReply::text(body)));
    play(answer, exchange);
    return true;
}

void FakeChatService::play(const Answer &answer, FakeHttpExchange exchange)
{
    if (!answer.sendHead)
        return; // the connection stays open with nothing on it
    // Error answers go out whole, unless the test cuts them.
    if (answer.status != 200 && !answer.drop) {
        QByteArray body;
        for (const auto &piece : answer.pieces)
            body += piece.data;
        exchange.respond(answer.status, body, answer.contentType);
        return;
    }
    if (!answer.text.isEmpty())
        Q_EMIT answerStarted(answer.text);
    qsizetype length = answer.drop ? Answer::kMissingBytes : 0;
    for (const auto &piece : answer.pieces)
        length += piece.data.size();
    exchange.beginStream(answer.status, answer.contentType, {}, answer.framing, length);
    playPieces(answer.pieces, answer, exchange);
}

void FakeChatService::playPieces(QList<Answer::Piece> pieces, Answer answer, FakeHttpExchange exchange)
{
    while (!pieces.isEmpty()) {
        if (!exchange.isOpen())
            return;
        if (pieces.first().delayBefore.count() > 0) {
            const auto delay = pieces.first().delayBefore;
            pieces.first().delayBefore = {};
            QTimer::singleShot(delay, this, [this, pieces, answer, exchange] { playPieces(pieces, answer, exchange); });
            return;
        }
        exchange.write(pieces.takeFirst().data);
    }
    if (answer.drop)
        exchange.drop();
    else if (answer.end)
        exchange.end();
}
