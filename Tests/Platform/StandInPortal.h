#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The desktop's global-shortcuts portal as tests need it, on a bus
// connection of its own (as the real one is another process). It binds what
// it is asked for except the ids it is told to refuse, can refuse everything
// or hold its answer back, and plays key presses.
class StandInPortal : public QDBusVirtualObject
{
    Q_OBJECT

public:
    // On the session bus, or on the bus at `busAddress`.
    explicit StandInPortal(const QString &busAddress = QString());
    ~StandInPortal() override;

    // Takes a bus name of its own on the session bus (tests running side by
    // side share one bus); false when that failed.
    bool start();
    QString serviceName() const { return m_serviceName; }

    void setRefusedIds(const QSet<QString> &ids) { m_refused = ids; }
    void setRefusesAll(bool refuses) { m_refusesAll = refuses; }
    // Held back, the answer to a bind request waits for answerNow().
    void setHoldsAnswer(bool holds) { m_holdsAnswer = holds; }
    void answerNow();

    // Plays a key going down and up again.
    void activate(const QString &shortcutId);
    void deactivate(const QString &shortcutId);
    // The desktop's settings changed what is bound.
    void changeBoundTo(const QStringList &ids);

    const QStringList &requestedIds() const { return m_requestedIds; }
    const QStringList &requestedTriggers() const { return m_requestedTriggers; }
    const QString &sessionPath() const { return m_sessionPath; }
    int closedSessions() const { return m_closedSessions; }

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    void respond(const QString &client, const QString &requestPath, uint code, const QVariantMap &results);
    QString requestPathFor(const QString &sender, const QString &token) const;

    QDBusConnection m_connection;
    QString m_serviceName;
    QSet<QString> m_refused;
    bool m_refusesAll = false;
    bool m_holdsAnswer = false;
    QString m_client;
    QString m_sessionPath;
    QString m_heldRequestPath;
    QStringList m_requestedIds;
    QStringList m_requestedTriggers;
    QList<QPair<QString, QVariantMap>> m_bound;
    int m_closedSessions = 0;
};
