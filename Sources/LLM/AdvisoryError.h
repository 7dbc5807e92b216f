#pragma once

#include "UserFacingError.h"

#include <QString>

// The advice client's own error. Only apiError is raised; the other two cases
// complete the set the overlay knows how to explain.
class AdvisoryError : public UserFacingError
{
public:
    enum class Case {
        apiError,
        networkError,
        noContext,
    };

    static AdvisoryError apiError(QString message);
    static AdvisoryError networkError(QString underlyingDescription);
    static AdvisoryError noContext();

    Case errorCase() const { return m_case; }
    // The message of apiError, or the underlying description of networkError.
    const QString &message() const { return m_message; }

    QString description() const override;
    std::optional<QString> recoverySuggestion() const override;

private:
    AdvisoryError(Case errorCase, QString message);

    Case m_case;
    QString m_message;
};
