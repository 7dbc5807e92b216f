#include "HotkeyReach.h"

#include "HotkeyTable.h"
#include "KeyboardLayout.h"

namespace {

QPointer<HotkeyReach> &installed()
{
    static QPointer<HotkeyReach> reach;
    return reach;
}

quint32 idOf(HotkeyAction action)
{
    return static_cast<quint32>(action);
}

QList<HotkeyAction> allActions()
{
    QList<HotkeyAction> actions;
    for (const HotkeyName &name : HotkeyNames::all())
        actions.append(name.action);
    return actions;
}

} // namespace

HotkeyReach::HotkeyReach(bool wayland, QObject *parent)
    : QObject(parent)
    , m_wayland(wayland)
{
}

HotkeyReach::~HotkeyReach() = default;

void HotkeyReach::setGlobalKeys(const GlobalKeys &keys)
{
    if (keys.pending == m_global.pending && keys.taken == m_global.taken && keys.unsupported == m_global.unsupported)
        return;
    m_global = keys;
    Q_EMIT changed();
}

void HotkeyReach::setDesktopShortcuts(const QString &desktopName, const QSet<quint32> &ours,
                                      const QHash<quint32, QString> &heldBy, const QHash<quint32, QString> &userKeys)
{
    if (desktopName == m_desktopName && ours == m_desktopOurs && heldBy == m_desktopHeldBy && userKeys == m_userKeys)
        return;
    m_desktopName = desktopName;
    m_desktopOurs = ours;
    m_desktopHeldBy = heldBy;
    m_userKeys = userKeys;
    Q_EMIT changed();
}

void HotkeyReach::setLayout(KeyboardLayout *layout)
{
    if (m_layout == layout)
        return;
    if (m_layout)
        disconnect(m_layout, nullptr, this, nullptr);
    m_layout = layout;
    if (layout)
        connect(layout, &KeyboardLayout::changed, this, &HotkeyReach::changed);
    Q_EMIT changed();
}

HotkeyReach::Way HotkeyReach::way(HotkeyAction action) const
{
    const quint32 id = idOf(action);
    const bool bound = !m_global.pending && !m_global.taken.contains(id) && !m_global.unsupported.contains(id);
    if (bound)
        return m_wayland ? Way::Portal : Way::Grab;
    // A desktop that runs our command on the key holds it for us (its own
    // grab is why an X grab of ours fails there).
    if (m_desktopOurs.contains(id))
        return Way::DesktopShortcut;
    if (m_global.pending)
        return Way::Asking;
    // What the desktop binds for itself never reaches any window.
    if (m_global.taken.contains(id) || m_desktopHeldBy.contains(id))
        return Way::Taken;
    return Way::AppWindows;
}

bool HotkeyReach::worksEverywhere(HotkeyAction action) const
{
    switch (way(action)) {
    case Way::Grab:
    case Way::Portal:
    case Way::DesktopShortcut:
        return true;
    case Way::Asking:
    case Way::AppWindows:
    case Way::Taken:
        return false;
    }
    return false;
}

bool HotkeyReach::worksInApp(HotkeyAction action) const
{
    // While the desktop is asked, nothing else holds the key yet.
    return way(action) != Way::Taken;
}

QString HotkeyReach::holder(HotkeyAction action) const
{
    if (way(action) != Way::Taken)
        return {};
    return m_desktopHeldBy.value(idOf(action));
}

bool HotkeyReach::isAsking() const
{
    return !actionsWith(Way::Asking).isEmpty();
}

QString HotkeyReach::keycapOf(HotkeyAction action) const
{
    // The user's key runs the action wherever the desktop's entry does.
    const quint32 id = idOf(action);
    if (m_desktopOurs.contains(id) && m_userKeys.contains(id))
        return m_userKeys.value(id);
    return HotkeyTable::keycap(action);
}

QString HotkeyReach::keycap(HotkeyAction action)
{
    if (const HotkeyReach *reach = shared())
        return reach->keycapOf(action);
    return HotkeyTable::keycap(action);
}

QKeySequence HotkeyReach::menuShortcut(HotkeyAction action) const
{
    if (!worksInApp(action))
        return {};
    return HotkeyTable::forAction(action).shortcut();
}

QString HotkeyReach::whereNote(HotkeyAction action) const
{
    switch (way(action)) {
    case Way::AppWindows:
        return QStringLiteral("only in Kelvrin's windows");
    case Way::Taken: {
        const QString by = holder(action);
        if (by.isEmpty())
            return QStringLiteral("another program holds it");
        return QStringLiteral("%1 uses it for “%2”").arg(m_desktopName, by);
    }
    case Way::Asking:
    case Way::Grab:
    case Way::Portal:
    case Way::DesktopShortcut:
        return {};
    }
    return {};
}

std::optional<QString> HotkeyReach::panicWarning() const
{
    const QString keys = keycapOf(HotkeyAction::Panic);
    switch (way(HotkeyAction::Panic)) {
    case Way::Taken: {
        const QString by = holder(HotkeyAction::Panic);
        if (by.isEmpty()) {
            return QStringLiteral("Panic hide (%1) could not be registered — another app is using that shortcut. "
                                  "Use the Panic Hide item in the tray or overlay menu, or quit the other app and "
                                  "relaunch Kelvrin.")
                .arg(keys);
        }
        return QStringLiteral("Panic hide (%1) does not reach Kelvrin — %2's keyboard shortcut “%3” uses that key. "
                              "Use the Panic Hide item in the tray or overlay menu, or give that shortcut another key "
                              "and add Kelvrin's keys again in Settings.")
            .arg(keys, m_desktopName, by);
    }
    case Way::AppWindows: {
        const QString way = m_desktopName.isEmpty()
            ? QStringLiteral("bind the command that Settings lists to a key in your desktop's keyboard settings")
            : QStringLiteral("add Kelvrin's keys to %1's keyboard shortcuts in Settings").arg(m_desktopName);
        return QStringLiteral("Panic hide (%1) works only while one of Kelvrin's windows has the focus — this desktop "
                              "offers no global shortcuts. Use the Panic Hide item in the tray or overlay menu, or "
                              "%2.")
            .arg(keys, way);
    }
    case Way::Asking:
    case Way::Grab:
    case Way::Portal:
    case Way::DesktopShortcut:
        return std::nullopt;
    }
    return std::nullopt;
}

QList<HotkeyAction> HotkeyReach::actionsWith(Way wanted) const
{
    QList<HotkeyAction> actions;
    for (HotkeyAction action : allActions()) {
        if (way(action) == wanted)
            actions.append(action);
    }
    return actions;
}

QString HotkeyReach::keyList(const QList<HotkeyAction> &actions) const
{
    QStringList keys;
    for (HotkeyAction action : actions)
        keys.append(keycapOf(action));
    if (keys.size() < 2)
        return keys.join(QString());
    const QString last = keys.takeLast();
    return keys.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

bool HotkeyReach::keysMissing() const
{
    return !actionsWith(Way::AppWindows).isEmpty() || !actionsWith(Way::Taken).isEmpty();
}

bool HotkeyReach::onlyInAppWindows() const
{
    return actionsWith(Way::AppWindows).size() == allActions().size();
}

QString HotkeyReach::summary() const
{
    if (isAsking())
        return QStringLiteral("Kelvrin is asking the desktop for its hot keys…");
    const int total = int(allActions().size());
    if (onlyInAppWindows()) {
        return m_wayland ? QStringLiteral("This Wayland desktop gives apps no global hot keys, so Kelvrin's keys work "
                                          "only while one of its windows has the focus.")
                         : QStringLiteral("The desktop binds no global hot keys for Kelvrin, so its keys work only "
                                          "while one of its windows has the focus.");
    }

    const int viaDesktop = int(actionsWith(Way::DesktopShortcut).size());
    int everywhere = 0;
    for (HotkeyAction action : allActions())
        everywhere += worksEverywhere(action) ? 1 : 0;
    QStringList sentences;
    if (viaDesktop > 0 && viaDesktop == everywhere) {
        sentences.append(QStringLiteral("%1 of Kelvrin's %2 keys are in %3's keyboard shortcuts and work in every "
                                        "window.")
                             .arg(viaDesktop)
                             .arg(total)
                             .arg(m_desktopName));
    } else if (everywhere == total) {
        sentences.append(m_wayland && viaDesktop == 0
                             ? QStringLiteral("All %1 hot keys work in every window, through the desktop's global "
                                              "shortcuts.")
                                   .arg(total)
                             : QStringLiteral("All %1 hot keys work in every window.").arg(total));
    } else {
        sentences.append(QStringLiteral("%1 of %2 hot keys work in every window.").arg(everywhere).arg(total));
    }

    QList<HotkeyAction> heldByOthers;
    for (HotkeyAction action : actionsWith(Way::Taken)) {
        const QString by = holder(action);
        if (by.isEmpty()) {
            heldByOthers.append(action);
            continue;
        }
        sentences.append(QStringLiteral("%1's keyboard shortcut “%2” uses %3, so that key does nothing in Kelvrin.")
                             .arg(m_desktopName, by, keycapOf(action)));
    }
    if (!heldByOthers.isEmpty())
        sentences.append(QStringLiteral("Another program holds %1.").arg(keyList(heldByOthers)));
    const QList<HotkeyAction> inApp = actionsWith(Way::AppWindows);
    if (!inApp.isEmpty()) {
        sentences.append((inApp.size() == 1 ? QStringLiteral("%1 works only while one of Kelvrin's windows has the "
                                                             "focus.")
                                            : QStringLiteral("%1 work only while one of Kelvrin's windows has the "
                                                             "focus."))
                             .arg(keyList(inApp)));
    }
    return sentences.join(QLatin1Char(' '));
}

HotkeyReach *HotkeyReach::shared()
{
    return installed().data();
}

void HotkeyReach::setShared(HotkeyReach *reach)
{
    installed() = reach;
}
