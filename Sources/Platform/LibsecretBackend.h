#pragma once

#include "SecretBackend.h"

// Secrets in the desktop's Secret Service (GNOME Keyring, KWallet, ...) through
// libsecret. Items carry the attributes "service" and "account". Calls are
// synchronous D-Bus round trips and may wait for an unlock prompt.
class LibsecretBackend final : public SecretBackend
{
public:
    Result lookup(const QString &service, const QString &account) override;
    Result update(const QString &service, const QString &account, const QByteArray &value) override;
    Result add(const QString &service, const QString &account, const QByteArray &value) override;
    Result remove(const QString &service, const QString &account) override;

    // Whether a session bus can be reached without starting one. Without it
    // every call fails at once instead of waiting on D-Bus (or autolaunching a
    // bus daemon), which is what a run without a desktop session needs.
    static bool sessionBusAvailable();

    // Connects to the bus and opens the Secret Service session on a thread of
    // its own and returns at once, so that the first read on the calling
    // thread finds both ready instead of setting them up itself (tens of
    // milliseconds). It looks up an item that nothing stores: no secret is
    // read and no unlock prompt is raised.
    static void connectAhead();
};
