#include "StandInServices.h"

StandInServices::StandInServices(QObject *parent)
    : QObject(parent)
    , m_server(new FakeServer(this))
{
    m_auth = m_server->addModule<FakeAuthService>();
    m_backend = m_server->addModule<FakeBackendService>(m_auth);
    m_realtime = m_server->addModule<FakeRealtimeService>();
    m_chat = m_server->addModule<FakeChatService>(m_auth);
    m_webSources = m_server->addModule<FakeWebSourcesService>();
    m_openAI = m_server->addModule<FakeOpenAIService>();
    m_updateFeed = m_server->addModule<FakeUpdateFeedService>();
    m_realtime->setSecretValidator(
        [backend = m_backend](const QString &secret) { return backend->isValidTranscriptionSecret(secret); });
}
