#pragma once

#include <QByteArray>
#include <QString>

// The version of this build, as the project declares it.
class AppVersion
{
public:
    AppVersion() = delete;

    // E.g. "0.1.0".
    static QString text();
    // How the app names itself to the servers it talks to: "Kelvrin/0.1.0".
    static QByteArray userAgent();
};
