#include "AdvisoryError.h"

AdvisoryError::AdvisoryError(Case errorCase, QString message)
    : m_case(errorCase)
    , m_message(std::move(message))
{
}

AdvisoryError AdvisoryError::apiError(QString message)
{
    return AdvisoryError(Case::apiError, std::move(message));
}

AdvisoryError AdvisoryError::networkError(QString underlyingDescription)
{
    return AdvisoryError(Case::networkError, std::move(underlyingDescription));
}

AdvisoryError AdvisoryError::noContext()
{
    return AdvisoryError(Case::noContext, {});
}

QString AdvisoryError::description() const
{
    switch (m_case) {
    case Case::apiError:
        return QStringLiteral("Advisory API error: ") + m_message;
    case Case::networkError:
        return QStringLiteral("Network error: ") + m_message;
    case Case::noContext:
        return QStringLiteral("No conversation context available");
    }
    return {};
}

std::optional<QString> AdvisoryError::recoverySuggestion() const
{
    switch (m_case) {
    case Case::apiError:
        if (m_message.contains(QLatin1String("HTTP 401")))
            return QStringLiteral("Check your connection and that your account has access, then try again.");
        if (m_message.contains(QLatin1String("HTTP 429")))
            return QStringLiteral("Rate limit exceeded. Wait a moment and try again.");
        if (m_message.contains(QLatin1String("HTTP 5")))
            return QStringLiteral("The OpenAI service is experiencing issues. Wait a moment and retry.");
        return QStringLiteral("Verify your API key and network connection, then try again.");
    case Case::networkError:
        return QStringLiteral("Check your internet connection and try again.");
    case Case::noContext:
        return QStringLiteral("Start or join a call so the app can capture conversation context.");
    }
    return std::nullopt;
}
