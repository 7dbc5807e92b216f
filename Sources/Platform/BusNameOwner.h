#pragma once

#include <QDBusConnection>
#include <QDBusError>
#include <QObject>
#include <QString>

#include <chrono>

// Finds the connection that answers for a well-known bus name, having the bus
// start the service first where it can, without waiting on the bus. Listening
// to a signal under any bus name makes Qt ask the bus for that name's owner
// synchronously, which holds the calling thread for the whole D-Bus timeout
// when the bus is stuck: signals are listened for from every sender instead,
// and those whose sender is not the owner found here are dropped.
// Main thread only; one find() at a time.
class BusNameOwner : public QObject
{
    Q_OBJECT

public:
    BusNameOwner(QDBusConnection connection, const QString &name, QObject *parent = nullptr);
    ~BusNameOwner() override;

    // Asks the bus; finished() follows, at once when there is no bus.
    void find(std::chrono::milliseconds timeout);
    bool isFinished() const { return m_finished; }
    // The unique name (":1.42"), or empty with error() saying why.
    QString owner() const { return m_owner; }
    QDBusError error() const { return m_error; }

Q_SIGNALS:
    void finished();

private:
    void askOwner(bool mayStart);
    void start();
    void finish(const QString &owner, const QDBusError &error);

    QDBusConnection m_connection;
    QString m_name;
    int m_timeoutMs = -1;
    int m_round = 0;
    bool m_finished = false;
    QString m_owner;
    QDBusError m_error;
};
