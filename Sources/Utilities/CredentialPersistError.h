#pragma once

#include "UserFacingError.h"

// The login session could not be written to the secret store. Its text is the
// keyring-refusal warning that the application state and the sign-in card
// show as well.
class CredentialPersistError : public UserFacingError
{
public:
    enum class Case { keychainWriteFailed };

    explicit CredentialPersistError(Case errorCase = Case::keychainWriteFailed)
        : m_case(errorCase)
    {
    }

    Case errorCase() const { return m_case; }
    QString description() const override;
    // The warning text, for those that show it without an error at hand.
    static QString keychainRefusalWarning();

    bool operator==(const CredentialPersistError &other) const { return m_case == other.m_case; }

private:
    Case m_case;
};
