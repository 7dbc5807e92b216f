#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <optional>

class QDBusPendingCallWatcher;

// Whether the session offers a desktop portal service: running now, or one the
// bus starts on the first call. The bus is asked without waiting for it, since
// a bus daemon that stops answering would otherwise hold up the main thread
// (and the panic key with it) for the whole D-Bus timeout. Main thread only.
class PortalAvailability : public QObject
{
    Q_OBJECT

public:
    PortalAvailability(QDBusConnection connection, const QString &service, QObject *parent = nullptr);
    ~PortalAvailability() override;

    // The bus's last answer; false until it has given one.
    bool isAvailable() const;
    bool hasAnswer() const { return m_answer.has_value(); }
    bool isAsking() const { return m_asking; }
    // Asks the bus again, unless a question is already out.
    void refresh();

Q_SIGNALS:
    // The bus answered; `available` differs from what isAvailable() said before.
    void changed(bool available);
    // The bus answered, whether or not the answer changed.
    void answered();

private:
    void ask(const QString &method, void (PortalAvailability::*onReply)(QDBusPendingCallWatcher *));
    void onOwnerReply(QDBusPendingCallWatcher *watcher);
    void onActivatableReply(QDBusPendingCallWatcher *watcher);
    void settle(bool available);

    QDBusConnection m_connection;
    QString m_service;
    std::optional<bool> m_answer;
    bool m_asking = false;
};
