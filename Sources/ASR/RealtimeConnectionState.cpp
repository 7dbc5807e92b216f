#include "RealtimeConnectionState.h"

QString RealtimeConnectionState::description() const
{
    switch (m_kind) {
    case Kind::Error:
        return QStringLiteral("error(\"%1\")").arg(m_message);
    case Kind::Disconnected:
        return QStringLiteral("disconnected");
    case Kind::Connecting:
        return QStringLiteral("connecting");
    case Kind::Connected:
        return QStringLiteral("connected");
    }
    return {};
}
