#pragma once

#include "BusNameOwner.h"
#include "GlobalHotkeyBackend.h"

#include <QDBusConnection>
#include <QHash>
#include <QSet>
#include <QString>
#include <QTimer>

class QDBusMessage;

// Global hot keys through the desktop's global-shortcuts portal
// (org.freedesktop.portal.GlobalShortcuts), the only way a Wayland client may
// hear keys while another window has the focus. The desktop decides: it may
// ask the user, bind only some keys or none, and may answer late. Until it has
// answered, the keys are pending; after a while without an answer they count
// as unsupported, and a late answer still sets what is bound.
class PortalHotkeyBackend final : public GlobalHotkeyBackend
{
    Q_OBJECT

public:
    static QString serviceName(); // "org.freedesktop.portal.Desktop"
    static QString objectPath();  // "/org/freedesktop/portal/desktop"
    static QString interfaceName(); // "org.freedesktop.portal.GlobalShortcuts"

    // `service`: the bus name of the portal (tests give a stand-in's own name).
    explicit PortalHotkeyBackend(QDBusConnection connection, const QString &service = serviceName(),
                                 QObject *parent = nullptr);
    ~PortalHotkeyBackend() override;

    void bind(const QList<HotkeyBinding> &bindings) override;
    void unbindAll() override;
    Failures failures() const override;
    bool isPending() const override { return m_pending; }

    // How long bind() waits for the desktop before counting the keys as
    // unsupported (10 s unless changed).
    void setAnswerTimeout(int milliseconds);

    // The shortcut id under which a hot key is bound ("panic-hide").
    static QString shortcutId(quint32 hotkeyId);

private Q_SLOTS:
    void onRequestResponse(const QDBusMessage &message);
    void onActivated(const QDBusMessage &message);
    void onDeactivated(const QDBusMessage &message);
    void onShortcutsChanged(const QDBusMessage &message);

private:
    enum class Stage { Idle, FindingPortal, CreatingSession, Binding, Bound };

    QString requestPath(const QString &token) const;
    void watchRequest(const QString &path);
    void unwatchRequest();
    void findPortal();
    void createSession();
    void bindShortcuts();
    void fail(const QString &why);
    void applyBound(const QSet<quint32> &bound);
    void settle();

    QDBusConnection m_connection;
    // The portal's unique name: signals from any other sender are dropped.
    QString m_owner;
    BusNameOwner m_portal;
    QList<HotkeyBinding> m_bindings;
    Stage m_stage = Stage::Idle;
    QString m_sessionPath;
    QString m_requestPath;
    int m_tokenCounter = 0;
    bool m_pending = false;
    Failures m_failures;
    QSet<quint32> m_bound;
    QSet<quint32> m_held;
    QTimer m_answerTimer;
};
