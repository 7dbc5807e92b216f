#pragma once

#include <QString>

// The warning shown while the system keyring refuses to store a renewed login
// session. The application state, the sign-in card and the credential-persist
// error all show this same text.
class CredentialPersistWarning
{
public:
    CredentialPersistWarning() = delete;

    static QString text();
};
