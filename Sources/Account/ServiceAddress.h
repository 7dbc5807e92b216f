#pragma once

#include <QString>
#include <QUrl>

// Remote addresses come from the environment, so tests and local stand-ins can
// take the place of the real services. Plain http:// (and ws://) is accepted
// only for loopback hosts; anything else falls back to the default.
class ServiceAddress
{
public:
    ServiceAddress() = delete;

    // The address in the environment variable when it is acceptable, else the default.
    static QUrl fromEnvironment(const char *variable, const QUrl &defaultAddress);
    // Whether the address may be used: https/wss anywhere, http/ws on loopback only.
    static bool isAcceptable(const QUrl &address);
};
