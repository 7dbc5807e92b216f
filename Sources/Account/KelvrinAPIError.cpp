#include "KelvrinAPIError.h"

QString KelvrinAPIError::description() const
{
    switch (m_kind) {
    case Kind::Server:
        return QStringLiteral("The Kelvrin service returned an error (HTTP %1).").arg(m_status);
    case Kind::Transport:
        return m_message;
    case Kind::Decoding:
        return QStringLiteral("The Kelvrin service sent a response that couldn't be understood.");
    case Kind::Unauthorized:
        return QStringLiteral("Your session has expired.");
    case Kind::RateLimited:
        return QStringLiteral("Too many requests \u2014 please wait a moment and try again.");
    }
    return {};
}
