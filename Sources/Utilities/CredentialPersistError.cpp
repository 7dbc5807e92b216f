#include "CredentialPersistError.h"

QString CredentialPersistError::keychainRefusalWarning()
{
    return QStringLiteral("Your system keyring refused to save your login, which can block a later renewal. "
                          "Try again, or open your keyring manager (such as Passwords and Keys) and look for a "
                          "blocked Kelvrin entry. If it keeps happening, contact support.");
}

QString CredentialPersistError::description() const
{
    return keychainRefusalWarning();
}
