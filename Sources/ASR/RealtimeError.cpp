#include "RealtimeError.h"

QString RealtimeError::description() const
{
    switch (m_case) {
    case Case::ConnectionFailed:
        return QStringLiteral("Connection failed: ") + m_reason;
    case Case::SessionError:
        return QStringLiteral("Session error: ") + m_reason;
    case Case::NotConnected:
        return QStringLiteral("WebSocket not connected");
    case Case::InvalidResponse:
        return QStringLiteral("Invalid response from Realtime API");
    }
    return {};
}
