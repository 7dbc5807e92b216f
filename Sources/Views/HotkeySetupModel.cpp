#include "HotkeySetupModel.h"

#include "DesktopCustomShortcuts.h"
#include "DisplaySession.h"
#include "HotkeyTable.h"
#include "KeyboardLayout.h"

#include <QRegularExpression>

HotkeySetupModel::HotkeySetupModel(Session session, std::unique_ptr<DesktopCustomShortcuts> shortcuts,
                                   QString program, QObject *parent)
    : QObject(parent)
    , m_session(std::move(session))
    , m_shortcuts(std::move(shortcuts))
    , m_program(std::move(program))
    , m_ownReach(std::make_unique<HotkeyReach>(m_session.wayland))
    , m_reach(m_ownReach.get())
{
    start();
}

HotkeySetupModel::HotkeySetupModel(Session session, std::unique_ptr<DesktopCustomShortcuts> shortcuts,
                                   QString program, HotkeyReach &reach, QObject *parent)
    : QObject(parent)
    , m_session(std::move(session))
    , m_shortcuts(std::move(shortcuts))
    , m_program(std::move(program))
    , m_reach(&reach)
{
    start();
}

void HotkeySetupModel::start()
{
    // Reading only: what an earlier press added.
    readDesktopShortcuts();
    connect(m_reach, &HotkeyReach::changed, this, &HotkeySetupModel::changed);
    // The desktop binds keys by the symbol the layout puts on them.
    if (KeyboardLayout *layout = KeyboardLayout::current())
        connect(layout, &KeyboardLayout::changed, this, &HotkeySetupModel::readDesktopShortcuts);
}

HotkeySetupModel::~HotkeySetupModel() = default;

HotkeySetupModel::Session HotkeySetupModel::currentSession(bool trayAvailable)
{
    Session session;
    session.wayland = DisplaySession::isWaylandSession();
    session.desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP").section(QLatin1Char(':'), -1);
    session.trayAvailable = trayAvailable;
    return session;
}

void HotkeySetupModel::setKeyStatus(const KeyStatus &status)
{
    m_reach->setGlobalKeys(status);
}

bool HotkeySetupModel::hotkeysMissing() const
{
    // Keys that work only in the app's windows: the desktop's own shortcuts
    // or a command bound by hand would make them work everywhere.
    for (const HotkeyBinding &binding : HotkeyTable::bindings()) {
        if (m_reach->way(binding.action) == HotkeyReach::Way::AppWindows)
            return true;
    }
    return false;
}

void HotkeySetupModel::readDesktopShortcuts()
{
    if (!m_shortcuts)
        return;
    const QStringList added = m_shortcuts->addedIds();
    m_added = int(added.size());
    QSet<quint32> ours;
    for (const QString &name : added) {
        if (const auto binding = HotkeyTable::byCommandName(name))
            ours.insert(binding->id);
    }
    QList<DesktopCustomShortcuts::Shortcut> wanted;
    for (const HotkeyBinding &binding : HotkeyTable::bindings())
        wanted.append({binding.commandName, QString(), binding.desktopAccelerator(), QString()});
    QHash<quint32, QString> heldBy;
    for (const DesktopCustomShortcuts::Taken &taken : m_shortcuts->heldElsewhere(wanted)) {
        if (const auto binding = HotkeyTable::byCommandName(taken.id))
            heldBy.insert(binding->id, taken.usedBy);
    }
    m_reach->setDesktopShortcuts(m_shortcuts->desktopName(), ours, heldBy);
}

QString HotkeySetupModel::desktopName() const
{
    if (m_shortcuts)
        return m_shortcuts->desktopName();
    return m_session.desktop.isEmpty() ? QStringLiteral("your desktop") : m_session.desktop;
}

QString HotkeySetupModel::summary() const
{
    QString text = m_reach->summary();
    if (m_reach->isAsking() || !hotkeysMissing())
        return text;
    if (offersDesktopShortcuts() && m_added == 0)
        text += QStringLiteral(" Add them to %1's own keyboard shortcuts to use them everywhere.").arg(desktopName());
    else if (offersCommandList())
        text += QStringLiteral(" To use them everywhere, bind these commands to the keys in your desktop's "
                               "keyboard settings:");
    return text;
}

QString HotkeySetupModel::trayHint() const
{
    if (m_session.trayAvailable)
        return {};
    if (m_session.desktop.contains(QLatin1String("GNOME"), Qt::CaseInsensitive)) {
        return QStringLiteral("GNOME shows no tray icons by itself: the AppIndicator extension "
                              "(package gnome-shell-extension-appindicator) gives Kelvrin its tray menu. Until then "
                              "everything is in the overlay's menu.");
    }
    return QStringLiteral("This desktop shows no tray icons: everything is in the overlay's menu.");
}

QString HotkeySetupModel::panicHint()
{
    return QStringLiteral("Panic Hide is always in the overlay's menu (right-click the overlay).");
}

bool HotkeySetupModel::offersDesktopShortcuts() const
{
    return m_shortcuts && (m_added > 0 || hotkeysMissing());
}

QString HotkeySetupModel::actionTitle() const
{
    return m_added > 0 ? QStringLiteral("Remove Kelvrin's Keys from %1 Shortcuts").arg(desktopName())
                       : QStringLiteral("Add Keys to %1 Shortcuts").arg(desktopName());
}

void HotkeySetupModel::press()
{
    if (!m_shortcuts)
        return;
    if (m_added > 0) {
        std::optional<QString> error;
        const QStringList removed = m_shortcuts->removeAdded(&error);
        readDesktopShortcuts();
        m_result = error ? *error
                         : QStringLiteral("Removed %1 of Kelvrin's keys from %2's keyboard shortcuts.")
                               .arg(removed.size())
                               .arg(desktopName());
        Q_EMIT changed();
        return;
    }
    QList<DesktopCustomShortcuts::Shortcut> shortcuts;
    for (const HotkeyBinding &binding : HotkeyTable::bindings()) {
        shortcuts.append({binding.commandName, QStringLiteral("Kelvrin: %1").arg(binding.description),
                          binding.desktopAccelerator(), command(binding.commandName)});
    }
    const DesktopCustomShortcuts::AddResult result = m_shortcuts->add(shortcuts);
    readDesktopShortcuts();
    QStringList lines;
    if (!result.added.isEmpty()) {
        lines.append(QStringLiteral("Added %1 keys to %2's keyboard shortcuts.").arg(result.added.size()).arg(desktopName()));
    }
    for (const DesktopCustomShortcuts::Taken &taken : result.taken) {
        const auto binding = HotkeyTable::byCommandName(taken.id);
        lines.append(QStringLiteral("%1 is already used by “%2” and was left as it is.")
                         .arg(binding ? binding->keycap() : taken.id, taken.usedBy));
    }
    if (result.error)
        lines.append(*result.error);
    m_result = lines.join(QLatin1Char(' '));
    Q_EMIT changed();
}

bool HotkeySetupModel::offersCommandList() const
{
    return !m_shortcuts && hotkeysMissing();
}

QString HotkeySetupModel::command(const QString &actionName) const
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    QString program = m_program;
    if (!plain.match(program).hasMatch())
        program = QLatin1Char('\'') + program.replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
    return program + QStringLiteral(" --action ") + actionName;
}

QStringList HotkeySetupModel::commandLines() const
{
    QStringList lines;
    for (const HotkeyBinding &binding : HotkeyTable::bindings())
        lines.append(QStringLiteral("%1: %2").arg(binding.keycap(), command(binding.commandName)));
    return lines;
}
