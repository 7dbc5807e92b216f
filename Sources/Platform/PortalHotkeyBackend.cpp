#include "PortalHotkeyBackend.h"

#include "PortalShortcut.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcPortal, "com.kelvrin.app.hotkeys", QtInfoMsg)

const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");
constexpr int kDefaultAnswerTimeoutMs = 10000;

QString pathText(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

} // namespace

QString PortalHotkeyBackend::serviceName()
{
    return QStringLiteral("org.freedesktop.portal.Desktop");
}

QString PortalHotkeyBackend::objectPath()
{
    return QStringLiteral("/org/freedesktop/portal/desktop");
}

QString PortalHotkeyBackend::interfaceName()
{
    return QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
}

QString PortalHotkeyBackend::shortcutId(quint32 hotkeyId)
{
    // Stable names: a desktop remembers the user's choices by them.
    switch (static_cast<HotkeyAction>(hotkeyId)) {
    case HotkeyAction::ToggleOverlay: return QStringLiteral("toggle-overlay");
    case HotkeyAction::InterviewToggle: return QStringLiteral("interview-mode");
    case HotkeyAction::DepthEngineer: return QStringLiteral("depth-engineer");
    case HotkeyAction::DepthArchitect: return QStringLiteral("depth-architect");
    case HotkeyAction::DepthExecutive: return QStringLiteral("depth-executive");
    case HotkeyAction::Summary: return QStringLiteral("meeting-minutes");
    case HotkeyAction::AskScreen: return QStringLiteral("ask-screen");
    case HotkeyAction::WhatToSay: return QStringLiteral("what-to-say");
    case HotkeyAction::FollowUp: return QStringLiteral("follow-up");
    case HotkeyAction::Panic: return QStringLiteral("panic-hide");
    case HotkeyAction::ClickThrough: return QStringLiteral("click-through");
    }
    return QStringLiteral("hotkey-%1").arg(hotkeyId);
}

PortalHotkeyBackend::PortalHotkeyBackend(QDBusConnection connection, const QString &service, QObject *parent)
    : GlobalHotkeyBackend(parent)
    , m_connection(std::move(connection))
    , m_portal(m_connection, service)
{
    PortalShortcut::registerDBusTypes();
    m_answerTimer.setSingleShot(true);
    m_answerTimer.setInterval(kDefaultAnswerTimeoutMs);
    connect(&m_answerTimer, &QTimer::timeout, this, [this] {
        if (!m_pending)
            return;
        qCInfo(lcPortal) << "The desktop has not answered the shortcut request yet";
        m_pending = false;
        m_failures.clear();
        for (const HotkeyBinding &binding : std::as_const(m_bindings))
            m_failures.insert(binding.id, Failure::Unsupported);
        Q_EMIT failuresChanged();
    });
    connect(&m_portal, &BusNameOwner::finished, this, [this] {
        if (m_stage != Stage::FindingPortal)
            return;
        if (m_portal.owner().isEmpty()) {
            fail(m_portal.error().name());
            return;
        }
        m_owner = m_portal.owner();
        createSession();
    });
    if (m_connection.isConnected()) {
        // From every sender (see BusNameOwner): the slots keep the portal's alone.
        m_connection.connect(QString(), objectPath(), interfaceName(), QStringLiteral("Activated"), this,
                             SLOT(onActivated(QDBusMessage)));
        m_connection.connect(QString(), objectPath(), interfaceName(), QStringLiteral("Deactivated"), this,
                             SLOT(onDeactivated(QDBusMessage)));
        m_connection.connect(QString(), objectPath(), interfaceName(), QStringLiteral("ShortcutsChanged"), this,
                             SLOT(onShortcutsChanged(QDBusMessage)));
    }
}

PortalHotkeyBackend::~PortalHotkeyBackend()
{
    unbindAll();
}

void PortalHotkeyBackend::setAnswerTimeout(int milliseconds)
{
    m_answerTimer.setInterval(milliseconds);
}

GlobalHotkeyBackend::Failures PortalHotkeyBackend::failures() const
{
    return m_failures;
}

QString PortalHotkeyBackend::requestPath(const QString &token) const
{
    // The portal names a request after the caller's unique bus name and the
    // token it chose, so the answer can be awaited before the call is made.
    QString sender = m_connection.baseService();
    if (sender.startsWith(QLatin1Char(':')))
        sender.remove(0, 1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return objectPath() + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

void PortalHotkeyBackend::watchRequest(const QString &path)
{
    unwatchRequest();
    m_requestPath = path;
    m_connection.connect(QString(), path, kRequestInterface, QStringLiteral("Response"), this,
                         SLOT(onRequestResponse(QDBusMessage)));
}

void PortalHotkeyBackend::unwatchRequest()
{
    if (m_requestPath.isEmpty())
        return;
    m_connection.disconnect(QString(), m_requestPath, kRequestInterface, QStringLiteral("Response"), this,
                            SLOT(onRequestResponse(QDBusMessage)));
    m_requestPath.clear();
}

void PortalHotkeyBackend::bind(const QList<HotkeyBinding> &bindings)
{
    unbindAll();
    m_bindings = bindings;
    m_failures.clear();
    m_bound.clear();
    m_pending = true;
    if (!m_connection.isConnected()) {
        // Known at once: reported by failures() when bind() returns.
        for (const HotkeyBinding &binding : bindings)
            m_failures.insert(binding.id, Failure::Unsupported);
        m_pending = false;
        return;
    }
    m_answerTimer.start();
    findPortal();
}

void PortalHotkeyBackend::findPortal()
{
    m_stage = Stage::FindingPortal;
    // The bus's own timeout: the answer timer already reports a late desktop.
    m_portal.find(std::chrono::milliseconds(-1));
}

void PortalHotkeyBackend::createSession()
{
    m_stage = Stage::CreatingSession;
    ++m_tokenCounter;
    const QString token = QStringLiteral("kelvrin_%1").arg(m_tokenCounter);
    watchRequest(requestPath(token));

    QDBusMessage call = QDBusMessage::createMethodCall(m_owner, objectPath(), interfaceName(),
                                                       QStringLiteral("CreateSession"));
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("session_handle_token"), QStringLiteral("kelvrin_session_%1").arg(m_tokenCounter));
    call << options;
    const int counter = m_tokenCounter;
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, counter] {
        watcher->deleteLater();
        if (counter != m_tokenCounter || m_stage != Stage::CreatingSession)
            return;
        QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        if (reply.isError()) {
            fail(reply.error().name());
            return;
        }
        // An older portal may choose another request path than the one
        // derived from the token.
        const QString path = reply.value().path();
        if (path != m_requestPath)
            watchRequest(path);
    });
}

void PortalHotkeyBackend::bindShortcuts()
{
    m_stage = Stage::Binding;
    ++m_tokenCounter;
    const QString token = QStringLiteral("kelvrin_%1").arg(m_tokenCounter);
    watchRequest(requestPath(token));

    QList<PortalShortcut> shortcuts;
    for (const HotkeyBinding &binding : std::as_const(m_bindings)) {
        PortalShortcut shortcut;
        shortcut.id = shortcutId(binding.id);
        shortcut.properties.insert(QStringLiteral("description"), binding.description);
        shortcut.properties.insert(QStringLiteral("preferred_trigger"), binding.portalTrigger());
        shortcuts.append(shortcut);
    }
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    QDBusMessage call = QDBusMessage::createMethodCall(m_owner, objectPath(), interfaceName(),
                                                       QStringLiteral("BindShortcuts"));
    call << QVariant::fromValue(QDBusObjectPath(m_sessionPath)) << QVariant::fromValue(shortcuts) << QString()
         << options;
    const int counter = m_tokenCounter;
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, counter] {
        watcher->deleteLater();
        if (counter != m_tokenCounter || m_stage != Stage::Binding)
            return;
        QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        if (reply.isError()) {
            fail(reply.error().name());
            return;
        }
        const QString path = reply.value().path();
        if (path != m_requestPath)
            watchRequest(path);
    });
}

void PortalHotkeyBackend::onRequestResponse(const QDBusMessage &message)
{
    if (message.service() != m_owner || message.path() != m_requestPath || message.arguments().size() < 2)
        return;
    unwatchRequest();
    const uint code = message.arguments().at(0).toUInt();
    const QVariantMap results = qdbus_cast<QVariantMap>(message.arguments().at(1));

    if (m_stage == Stage::CreatingSession) {
        if (code != 0) {
            fail(QStringLiteral("session refused (%1)").arg(code));
            return;
        }
        m_sessionPath = pathText(results.value(QStringLiteral("session_handle")));
        if (m_sessionPath.isEmpty()) {
            fail(QStringLiteral("no session handle"));
            return;
        }
        bindShortcuts();
        return;
    }
    if (m_stage == Stage::Binding) {
        m_stage = Stage::Bound;
        if (code != 0) {
            qCInfo(lcPortal) << "The desktop refused the shortcuts, answer" << code;
            applyBound({});
            return;
        }
        const QList<PortalShortcut> shortcuts =
            qdbus_cast<QList<PortalShortcut>>(results.value(QStringLiteral("shortcuts")));
        QSet<quint32> bound;
        for (const PortalShortcut &shortcut : shortcuts) {
            for (const HotkeyBinding &binding : std::as_const(m_bindings)) {
                if (shortcutId(binding.id) == shortcut.id)
                    bound.insert(binding.id);
            }
        }
        applyBound(bound);
    }
}

void PortalHotkeyBackend::onShortcutsChanged(const QDBusMessage &message)
{
    if (m_stage != Stage::Bound || message.service() != m_owner || message.arguments().size() < 2
        || pathText(message.arguments().at(0)) != m_sessionPath)
        return;
    const QList<PortalShortcut> shortcuts = qdbus_cast<QList<PortalShortcut>>(message.arguments().at(1));
    QSet<quint32> bound;
    for (const PortalShortcut &shortcut : shortcuts) {
        for (const HotkeyBinding &binding : std::as_const(m_bindings)) {
            if (shortcutId(binding.id) == shortcut.id)
                bound.insert(binding.id);
        }
    }
    applyBound(bound);
}

void PortalHotkeyBackend::applyBound(const QSet<quint32> &bound)
{
    m_bound = bound;
    m_failures.clear();
    for (const HotkeyBinding &binding : std::as_const(m_bindings)) {
        if (!bound.contains(binding.id))
            m_failures.insert(binding.id, Failure::Unsupported);
    }
    m_held.intersect(bound);
    settle();
}

void PortalHotkeyBackend::fail(const QString &why)
{
    qCInfo(lcPortal) << "Global shortcuts are not available from the desktop:" << why;
    unwatchRequest();
    m_stage = Stage::Idle;
    m_sessionPath.clear();
    applyBound({});
}

void PortalHotkeyBackend::settle()
{
    m_pending = false;
    m_answerTimer.stop();
    Q_EMIT failuresChanged();
}

void PortalHotkeyBackend::onActivated(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    if (m_stage != Stage::Bound || message.service() != m_owner || arguments.size() < 2
        || pathText(arguments.at(0)) != m_sessionPath)
        return;
    const QString id = arguments.at(1).toString();
    for (quint32 hotkey : std::as_const(m_bound)) {
        if (shortcutId(hotkey) != id)
            continue;
        // A desktop may repeat the activation of a key held down.
        if (m_held.contains(hotkey))
            return;
        m_held.insert(hotkey);
        Q_EMIT activated(hotkey);
        return;
    }
}

void PortalHotkeyBackend::onDeactivated(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    if (message.service() != m_owner || arguments.size() < 2 || pathText(arguments.at(0)) != m_sessionPath)
        return;
    const QString id = arguments.at(1).toString();
    for (quint32 hotkey : std::as_const(m_bound)) {
        if (shortcutId(hotkey) == id)
            m_held.remove(hotkey);
    }
}

void PortalHotkeyBackend::unbindAll()
{
    m_answerTimer.stop();
    unwatchRequest();
    ++m_tokenCounter;
    if (!m_sessionPath.isEmpty() && m_connection.isConnected()) {
        const QDBusMessage close = QDBusMessage::createMethodCall(m_owner, m_sessionPath, kSessionInterface,
                                                                  QStringLiteral("Close"));
        m_connection.call(close, QDBus::NoBlock);
    }
    m_sessionPath.clear();
    m_stage = Stage::Idle;
    m_bound.clear();
    m_held.clear();
    m_pending = false;
}
