#include "AdvisoryRequestError.h"

AdvisoryRequestError::AdvisoryRequestError(Case errorCase, QString message)
    : m_case(errorCase)
    , m_message(std::move(message))
{
}

QString AdvisoryRequestError::description() const
{
    switch (m_case) {
    case Case::transport:
        return m_message.isEmpty() ? QStringLiteral("The network connection was lost.") : m_message;
    case Case::timedOut:
        return QStringLiteral("The request timed out.");
    case Case::cancelled:
        return QStringLiteral("cancelled");
    case Case::decoding:
        return QStringLiteral("The data couldn't be read because it isn't in the correct format.");
    case Case::encoding:
        return m_message.isEmpty() ? QStringLiteral("The request could not be encoded.") : m_message;
    }
    return m_message;
}
