#pragma once

#include "FakeAuthService.h"
#include "FakeBackendService.h"
#include "FakeChatService.h"
#include "FakeOpenAIService.h"
#include "FakeRealtimeService.h"
#include "FakeServer.h"
#include "FakeWebSourcesService.h"
#include "FakeUpdateFeedService.h"

#include <QObject>

// Every stand-in service on one server, as the app meets them: the hosted
// auth under "/auth/v1/", the backend under "/v1/" and "/v2/", the realtime
// speech-to-text WebSocket at "/v1/realtime" (accepting the backend's minted
// transcription credentials), the language-model chat stream at
// "/v2/llm/chat", the update feed at "/updates/feed.json", the OpenAI
// file transcription and cleanup endpoints at "/v1/audio/transcriptions" and
// "/v1/chat/completions", the news feed "/rss/search" and the SEC search
// "/LATEST/search-index". New services
// join here as further modules, so the tests and the kelvrin-standin program
// get them alike.
class StandInServices : public QObject
{
    Q_OBJECT

public:
    explicit StandInServices(QObject *parent = nullptr);

    bool listen(quint16 port = 0) { return m_server->listen(port); }
    // Keep what every service receives, for tests to read (off by default).
    void setRecording(bool recording) { m_server->setRecording(recording); }
    QUrl baseUrl() const { return m_server->baseUrl(); }

    FakeServer *server() const { return m_server; }
    FakeAuthService *auth() const { return m_auth; }
    FakeBackendService *backend() const { return m_backend; }
    FakeRealtimeService *realtime() const { return m_realtime; }
    FakeChatService *chat() const { return m_chat; }
    FakeWebSourcesService *webSources() const { return m_webSources; }
    FakeOpenAIService *openAI() const { return m_openAI; }
    FakeUpdateFeedService *updateFeed() const { return m_updateFeed; }

private:
    FakeServer *m_server;
    FakeAuthService *m_auth;
    FakeBackendService *m_backend;
    FakeRealtimeService *m_realtime;
    FakeChatService *m_chat;
    FakeWebSourcesService *m_webSources;
    FakeOpenAIService *m_openAI;
    FakeUpdateFeedService *m_updateFeed;
};
