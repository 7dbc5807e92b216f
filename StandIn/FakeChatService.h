#pragma once

#include "FakeHttpExchange.h"
#include "FakeServiceModule.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QQueue>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>

class FakeAuthService;

// Plays the backend's language-model endpoint, POST "/v2/llm/chat": a
// server-sent-event stream of chat-completion chunks. Tests script each
// answer in order (deltas with delays between lines, a stall, an error status
// with its body, a dropped connection); with nothing scripted it streams the
// reply that fits the request (DemoChatReply), or the default reply a test set. With an auth service, only its valid access tokens pass
// (others get 401, as the real backend answers).
class FakeChatService : public FakeServiceModule
{
    Q_OBJECT

public:
    static QString path(); // "/v2/llm/chat"

    // One answer.
    struct Answer
    {
        struct Piece
        {
            QByteArray data;
            std::chrono::milliseconds delayBefore{0};
        };
        int status = 200;
        QByteArray contentType = "text/event-stream";
        QList<Piece> pieces;
        // False: the answer stays open after its pieces (a stall).
        bool end = true;
        // False: not even the head is sent.
        bool sendHead = true;
        // How the body marks its end (a 200 stream; error answers carry their length).
        FakeHttpExchange::Framing framing = FakeHttpExchange::Framing::chunked;
        // Close the connection after the pieces, without ending the body
        // properly: no last chunk, or short of the announced length (the head
        // then announces kMissingBytes more than the pieces hold).
        bool drop = false;
        static constexpr qsizetype kMissingBytes = 16;
        // The pieces are made when the request arrives, from its body.
        bool fromRequest = false;
        // What the deltas say, joined (empty for raw lines and errors).
        QString text;

        // "data: {chunk}\n\n" per delta, then "data: [DONE]\n\n"; each line
        // after `delay`.
        static Answer deltas(const QStringList &texts, std::chrono::milliseconds delay = {});
        // Raw lines as they are (each gets a "\n").
        static Answer lines(const QList<QByteArray> &lines, std::chrono::milliseconds delay = {});
        static Answer error(int status, const QByteArray &body, const QByteArray &contentType = "application/json");
        // The head, then these deltas, then silence with the connection open.
        static Answer stallAfter(const QStringList &texts);
        // The head, then these deltas, then the connection closes with the body unfinished.
        static Answer cutAfter(const QStringList &texts,
                               FakeHttpExchange::Framing framing = FakeHttpExchange::Framing::chunked);
        // No answer at all.
        static Answer silence();
        // The default reply for the request it answers, streamed word by word.
        static Answer reply();
    };

    // One event line for a delta.
    static QByteArray chunkLine(const QString &text);

    explicit FakeChatService(FakeAuthService *auth = nullptr);

    void enqueue(const Answer &answer) { m_script.enqueue(answer); }
    void enqueueStatuses(const QList<int> &statuses);
    void clearScript() { m_script.clear(); }
    // Fixed deltas for every unscripted request; empty: the reply that fits the request.
    void setDefaultReply(const QStringList &deltas) { m_defaultReply = deltas; }

    // Received requests, in order, with their bodies parsed (while recording).
    struct Received
    {
        QByteArray bearerToken;
        nlohmann::json body;
    };
    const QList<Received> &received() const { return m_received; }
    // Every request, recorded or not.
    int requestCount() const { return m_requestCount; }
    void clearReceived()
    {
        m_received.clear();
        m_requestCount = 0;
    }

    bool handle(const FakeHttpRequest &request, FakeHttpExchange exchange) override;

Q_SIGNALS:
    void requestArrived(int count);
    // A streamed answer's text, as its head goes out.
    void answerStarted(const QString &text);

private:
    void play(const Answer &answer, FakeHttpExchange exchange);
    void playPieces(QList<Answer::Piece> pieces, Answer answer, FakeHttpExchange exchange);

    QPointer<FakeAuthService> m_auth;
    bool m_checksAuth;
    QQueue<Answer> m_script;
    QStringList m_defaultReply;
    QList<Received> m_received;
    int m_requestCount = 0;
};
