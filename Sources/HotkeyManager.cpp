#include "HotkeyManager.h"

#include "KelvrinLogger.h"

#include <QMetaObject>
#include <QStringList>

#include <algorithm>

HotkeyManager::HotkeyManager(std::unique_ptr<GlobalHotkeyBackend> backend, QObject *parent)
    : QObject(parent)
    , m_backend(std::move(backend))
{
    connect(m_backend.get(), &GlobalHotkeyBackend::activated, this, &HotkeyManager::handleHotkey);
    // The desktop may answer a registration late, or change what it binds.
    connect(m_backend.get(), &GlobalHotkeyBackend::failuresChanged, this, [this] {
        if (m_isBinding && !m_backend->isPending())
            finishRegistration();
    });
}

HotkeyManager::~HotkeyManager()
{
    unregisterHotkeys();
}

void HotkeyManager::registerHotkeys(const HotkeyActions &actions)
{
    if (m_isRegistered)
        return;
    m_isRegistered = true;

    auto depth = [&actions](DepthLevel level) -> std::function<void()> {
        if (!actions.onDepthSwitch)
            return {};
        return [switchTo = actions.onDepthSwitch, level] { switchTo(level); };
    };
    const QHash<quint32, std::function<void()>> byId = {
        {1, actions.onToggle},
        {2, actions.onInterviewToggle},
        {3, depth(DepthLevel::engineer)},
        {4, depth(DepthLevel::architect)},
        {5, depth(DepthLevel::executive)},
        {6, actions.onSummaryRequested},
        {7, actions.onAskScreen},
        {8, actions.onWhatToSay},
        {9, actions.onFollowUp},
        {10, actions.onPanic},
        {11, actions.onClickThroughToggle},
    };
    for (auto it = byId.constBegin(); it != byId.constEnd(); ++it)
        m_callbacks.insert(it.key(), it.value());

    m_isBinding = true;
    m_backend->bind(HotkeyTable::bindings());
    if (!m_backend->isPending())
        finishRegistration();
}

void HotkeyManager::finishRegistration()
{
    const GlobalHotkeyBackend::Failures before = m_failures;
    m_failures = m_backend->failures();
    m_isRegistered = m_failures.isEmpty();
    if (m_failures.isEmpty()) {
        qCDebug(KelvrinLogger::app()) << "Registered 11 global hotkeys (Toggle, Interview, Depth 1-3, Summary, "
                                        "Ask-Screen, What-To-Say, Follow-Up, Panic, Click-Through)";
    } else {
        QList<quint32> ids = m_failures.keys();
        std::sort(ids.begin(), ids.end());
        QStringList names;
        for (quint32 id : ids)
            names.append(QString::number(id));
        qCWarning(KelvrinLogger::app()).noquote()
            << QStringLiteral("Some hotkeys failed to register: ids [%1]").arg(names.join(QStringLiteral(", ")));
    }
    if (before != m_failures && m_onFailuresChanged)
        m_onFailuresChanged();
}

QSet<int> HotkeyManager::registrationFailures() const
{
    QSet<int> ids;
    for (auto it = m_failures.constBegin(); it != m_failures.constEnd(); ++it)
        ids.insert(int(it.key()));
    return ids;
}

void HotkeyManager::unregisterHotkeys()
{
    m_callbacks.clear();
    m_isRegistered = false;
    m_isBinding = false;
    m_backend->unbindAll();
    // The failures of the last registration stay readable.
}

void HotkeyManager::setOnFailuresChanged(std::function<void()> handler)
{
    m_onFailuresChanged = std::move(handler);
}

void HotkeyManager::handleHotkey(quint32 id)
{
    const std::function<void()> callback = m_callbacks.value(id);
    if (!callback)
        return;
    QMetaObject::invokeMethod(this, [callback] { callback(); }, Qt::QueuedConnection);
}

QSet<int> HotkeyManager::unsupportedIds() const
{
    QSet<int> ids;
    for (auto it = m_failures.constBegin(); it != m_failures.constEnd(); ++it) {
        if (it.value() == GlobalHotkeyBackend::Failure::Unsupported)
            ids.insert(int(it.key()));
    }
    return ids;
}
