#include "StandInServices.h"

StandInServices::StandInServices(QObject *parent)
    : QObject(parent)
    , m_server(new FakeServer(this))
{
    m_auth = m_server->addModule<FakeAuthService>();
    m_backend = m_server->addModule<FakeBackendService>(m_auth);
}
