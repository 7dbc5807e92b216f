#pragma once

#include "PrivateSessionBus.h"

#include <QDBusConnection>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

// A desktop keyring as tests need it: a Secret Service (org.freedesktop.secrets)
// on a private bus of its own, run by the stand-in script
// (Tests/Support/secret-service-standin.py), which libsecret talks to as it
// talks to GNOME Keyring. It can hold back its answers, as a keyring does
// while its unlock or "create keyring" prompt is open.
class StandInSecretService
{
public:
    struct Item
    {
        QMap<QString, QString> attributes;
        QString secret;
    };

    StandInSecretService();
    ~StandInSecretService();
    StandInSecretService(const StandInSecretService &) = delete;
    StandInSecretService &operator=(const StandInSecretService &) = delete;

    // Starts the bus and the service with these items; false (with the reason) when either failed.
    bool start(const QList<Item> &items = {}, QString *reason = nullptr);
    // The private bus, for DBUS_SESSION_BUS_ADDRESS.
    QString busAddress() const { return m_address; }

    // The named methods (SearchItems, GetSecrets, CreateItem, SetSecret,
    // Delete...) answer only once `hold` has passed or release() is called.
    void hold(const QStringList &methods, std::chrono::milliseconds hold);
    void release();
    // The secrets of the items whose attributes include these.
    QStringList secrets(const QMap<QString, QString> &attributes);

    // Whether the service has said this line (e.g. "held GetSecrets",
    // "answered CreateItem") since it started; reads what it said so far.
    bool hasSaid(const QString &line);
    // How often it has said the line so far.
    int timesSaid(const QString &line);
    // Processes events until it has said the line, or the time is up.
    bool waitUntilSaid(const QString &line, std::chrono::milliseconds timeout = std::chrono::seconds(20));

private:
    QDBusMessage control(const QString &method, const QVariantList &arguments);

    QTemporaryDir m_folder;
    PrivateSessionBus m_bus;
    QProcess m_service;
    QString m_address;
    QString m_said;
    std::unique_ptr<QDBusConnection> m_connection;
};
