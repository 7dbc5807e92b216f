#include "StandInPortal.h"

#include "PortalHotkeyBackend.h"
#include "PortalShortcut.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QTimer>
#include <QUuid>

#include <utility>

namespace {

QString connectionName()
{
    return QStringLiteral("stand-in-portal-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

StandInPortal::StandInPortal(const QString &busAddress)
    : m_connection(busAddress.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName())
                                        : QDBusConnection::connectToBus(busAddress, connectionName()))
    , m_serviceName(QStringLiteral("org.kelvrin.TestPortal.p%1_%2")
                        .arg(QCoreApplication::applicationPid())
                        .arg(QUuid::createUuid().toString(QUuid::Id128).left(12)))
{
    PortalShortcut::registerDBusTypes();
}

StandInPortal::~StandInPortal()
{
    m_connection.unregisterObject(PortalHotkeyBackend::objectPath(), QDBusConnection::UnregisterTree);
    m_connection.unregisterService(m_serviceName);
    QDBusConnection::disconnectFromBus(m_connection.name());
}

bool StandInPortal::start()
{
    return m_connection.isConnected()
        && m_connection.registerVirtualObject(PortalHotkeyBackend::objectPath(), this, QDBusConnection::SubPath)
        && m_connection.registerService(m_serviceName);
}

QString StandInPortal::introspect(const QString &) const
{
    return {};
}

QString StandInPortal::requestPathFor(const QString &sender, const QString &token) const
{
    QString name = sender.mid(1);
    name.replace(QLatin1Char('.'), QLatin1Char('_'));
    return PortalHotkeyBackend::objectPath() + QStringLiteral("/request/") + name + QLatin1Char('/') + token;
}

void StandInPortal::respond(const QString &client, const QString &requestPath, uint code, const QVariantMap &results)
{
    // Like the real portal, the answer comes after the call has returned.
    QTimer::singleShot(0, this, [this, client, requestPath, code, results] {
        QDBusMessage response = QDBusMessage::createTargetedSignal(client, requestPath,
                                                                   QStringLiteral("org.freedesktop.portal.Request"),
                                                                   QStringLiteral("Response"));
        response << code << results;
        m_connection.send(response);
    });
}

bool StandInPortal::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    const QList<QVariant> arguments = message.arguments();
    if (message.member() == QLatin1String("Close") && message.path() == m_sessionPath) {
        ++m_closedSessions;
        m_sessionPath.clear();
        connection.send(message.createReply());
        return true;
    }
    if (message.interface() != PortalHotkeyBackend::interfaceName())
        return false;

    if (message.member() == QLatin1String("CreateSession") && arguments.size() == 1) {
        const QVariantMap options = qdbus_cast<QVariantMap>(arguments.at(0));
        m_client = message.service();
        const QString requestPath =
            requestPathFor(m_client, options.value(QStringLiteral("handle_token")).toString());
        QString sender = m_client.mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        m_sessionPath = PortalHotkeyBackend::objectPath() + QStringLiteral("/session/") + sender + QLatin1Char('/')
            + options.value(QStringLiteral("session_handle_token")).toString();
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(requestPath))));
        QVariantMap results;
        results.insert(QStringLiteral("session_handle"), m_sessionPath);
        respond(m_client, requestPath, 0, results);
        return true;
    }
    if (message.member() == QLatin1String("BindShortcuts") && arguments.size() == 4) {
        const QList<PortalShortcut> shortcuts = qdbus_cast<QList<PortalShortcut>>(arguments.at(1));
        const QVariantMap options = qdbus_cast<QVariantMap>(arguments.at(3));
        const QString requestPath =
            requestPathFor(message.service(), options.value(QStringLiteral("handle_token")).toString());
        m_requestedIds.clear();
        m_requestedTriggers.clear();
        m_bound.clear();
        for (const PortalShortcut &shortcut : shortcuts) {
            m_requestedIds.append(shortcut.id);
            m_requestedTriggers.append(shortcut.properties.value(QStringLiteral("preferred_trigger")).toString());
            if (!m_refused.contains(shortcut.id))
                m_bound.append({shortcut.id, shortcut.properties});
        }
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(requestPath))));
        m_heldRequestPath = requestPath;
        if (!m_holdsAnswer)
            answerNow();
        return true;
    }
    return false;
}

void StandInPortal::answerNow()
{
    if (m_heldRequestPath.isEmpty())
        return;
    const QString requestPath = std::exchange(m_heldRequestPath, QString());
    if (m_refusesAll) {
        // The user closed the desktop's dialog.
        respond(m_client, requestPath, 1, {});
        return;
    }
    QList<PortalShortcut> bound;
    for (const auto &[id, properties] : std::as_const(m_bound)) {
        QVariantMap answer;
        answer.insert(QStringLiteral("description"), properties.value(QStringLiteral("description")));
        answer.insert(QStringLiteral("trigger_description"), properties.value(QStringLiteral("preferred_trigger")));
        bound.append({id, answer});
    }
    QVariantMap results;
    results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(bound));
    respond(m_client, requestPath, 0, results);
}

void StandInPortal::activate(const QString &shortcutId)
{
    QDBusMessage signal = QDBusMessage::createSignal(PortalHotkeyBackend::objectPath(),
                                                     PortalHotkeyBackend::interfaceName(), QStringLiteral("Activated"));
    signal << QVariant::fromValue(QDBusObjectPath(m_sessionPath)) << shortcutId << quint64(0) << QVariantMap();
    m_connection.send(signal);
}

void StandInPortal::deactivate(const QString &shortcutId)
{
    QDBusMessage signal = QDBusMessage::createSignal(
        PortalHotkeyBackend::objectPath(), PortalHotkeyBackend::interfaceName(), QStringLiteral("Deactivated"));
    signal << QVariant::fromValue(QDBusObjectPath(m_sessionPath)) << shortcutId << quint64(0) << QVariantMap();
    m_connection.send(signal);
}

void StandInPortal::changeBoundTo(const QStringList &ids)
{
    QList<PortalShortcut> bound;
    for (const QString &id : ids)
        bound.append({id, {}});
    QDBusMessage signal = QDBusMessage::createSignal(PortalHotkeyBackend::objectPath(),
                                                     PortalHotkeyBackend::interfaceName(),
                                                     QStringLiteral("ShortcutsChanged"));
    signal << QVariant::fromValue(QDBusObjectPath(m_sessionPath)) << QVariant::fromValue(bound);
    m_connection.send(signal);
}
