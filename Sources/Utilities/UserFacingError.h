#pragma once

#include <QString>

#include <exception>
#include <optional>

// Base of every error the app shows to the user. Concrete errors carry an enum
// of their cases plus the data the message needs; asynchronous operations throw
// them through QCoro tasks.
class UserFacingError : public std::exception
{
public:
    ~UserFacingError() override = default;

    // The text shown to the user.
    virtual QString description() const = 0;
    // What the user can do about it, where they can act.
    virtual std::optional<QString> recoverySuggestion() const { return std::nullopt; }

    const char *what() const noexcept override;

    // The text to show for any failure a task ended with: a user-facing
    // error's own description, else the exception's message.
    static QString describe(const std::exception_ptr &error);

private:
    mutable QByteArray m_what;
};
