#include "BusNameOwner.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

QDBusMessage busCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                          QStringLiteral("org.freedesktop.DBus"), method);
}

} // namespace

BusNameOwner::BusNameOwner(QDBusConnection connection, const QString &name, QObject *parent)
    : QObject(parent)
    , m_connection(std::move(connection))
    , m_name(name)
{
}

BusNameOwner::~BusNameOwner() = default;

void BusNameOwner::find(std::chrono::milliseconds timeout)
{
    ++m_round;
    m_finished = false;
    m_owner.clear();
    m_error = QDBusError();
    m_timeoutMs = int(timeout.count());
    if (!m_connection.isConnected()) {
        finish(QString(), QDBusError(QDBusError::Disconnected, QStringLiteral("the session bus is not reachable")));
        return;
    }
    askOwner(true);
}

void BusNameOwner::askOwner(bool mayStart)
{
    const int round = m_round;
    QDBusMessage ask = busCall(QStringLiteral("GetNameOwner"));
    ask << m_name;
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(ask, m_timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, round, mayStart] {
        watcher->deleteLater();
        if (round != m_round)
            return;
        const QDBusPendingReply<QString> reply = *watcher;
        if (reply.isError() && mayStart
            && reply.error().name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
            start();
            return;
        }
        finish(reply.isError() ? QString() : reply.value(), reply.isError() ? reply.error() : QDBusError());
    });
}

void BusNameOwner::start()
{
    const int round = m_round;
    // Not running: the bus starts it if it knows how (ServiceUnknown if not).
    QDBusMessage start = busCall(QStringLiteral("StartServiceByName"));
    start << m_name << 0u;
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(start, m_timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, round] {
        watcher->deleteLater();
        if (round != m_round)
            return;
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError())
            finish(QString(), reply.error());
        else
            askOwner(false);
    });
}

void BusNameOwner::finish(const QString &owner, const QDBusError &error)
{
    m_owner = owner;
    m_error = error;
    m_finished = true;
    Q_EMIT finished();
}
