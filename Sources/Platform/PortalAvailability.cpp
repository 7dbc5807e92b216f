#include "PortalAvailability.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QStringList>

namespace {

Q_LOGGING_CATEGORY(lcPortalAvailability, "com.kelvrin.app.portal", QtInfoMsg)

} // namespace

PortalAvailability::PortalAvailability(QDBusConnection connection, const QString &service, QObject *parent)
    : QObject(parent)
    , m_connection(std::move(connection))
    , m_service(service)
{
}

PortalAvailability::~PortalAvailability() = default;

bool PortalAvailability::isAvailable() const
{
    return m_answer.value_or(false);
}

void PortalAvailability::refresh()
{
    if (m_asking)
        return;
    if (!m_connection.isConnected()) {
        settle(false);
        return;
    }
    m_asking = true;
    ask(QStringLiteral("NameHasOwner"), &PortalAvailability::onOwnerReply);
}

void PortalAvailability::ask(const QString &method, void (PortalAvailability::*onReply)(QDBusPendingCallWatcher *))
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"), method);
    if (method == QLatin1String("NameHasOwner"))
        call << m_service;
    // Owned by this object: a reply that comes after it is gone reaches no one.
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, onReply);
}

void PortalAvailability::onOwnerReply(QDBusPendingCallWatcher *watcher)
{
    watcher->deleteLater();
    const QDBusPendingReply<bool> reply = *watcher;
    if (reply.isError()) {
        qCDebug(lcPortalAvailability) << "the bus did not say whether the portal runs:" << reply.error().name();
        settle(false);
    } else if (reply.value()) {
        settle(true);
    } else {
        // Not running now; the bus may still start it on the first call.
        ask(QStringLiteral("ListActivatableNames"), &PortalAvailability::onActivatableReply);
    }
}

void PortalAvailability::onActivatableReply(QDBusPendingCallWatcher *watcher)
{
    watcher->deleteLater();
    const QDBusPendingReply<QStringList> reply = *watcher;
    if (reply.isError())
        qCDebug(lcPortalAvailability) << "the bus did not list the services it can start:" << reply.error().name();
    settle(!reply.isError() && reply.value().contains(m_service));
}

void PortalAvailability::settle(bool available)
{
    const bool before = isAvailable();
    m_answer = available;
    m_asking = false;
    Q_EMIT answered();
    if (available != before)
        Q_EMIT changed(available);
}
