#include "CredentialPersistWarning.h"

QString CredentialPersistWarning::text()
{
    return QStringLiteral(
        "Your system keyring refused to save your login, which can stop Kelvrin from renewing "
        "your sign-in later. Please try again, or open your keyring manager (such as Passwords "
        "and Keys) and look for a blocked Kelvrin entry. If this keeps happening, contact support.");
}
