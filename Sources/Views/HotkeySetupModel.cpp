#include "HotkeySetupModel.h"

#include "DesktopCustomShortcuts.h"
#include "DisplaySession.h"
#include "HotkeyTable.h"

#include <QRegularExpression>

namespace {

QString quoteList(const QStringList &items)
{
    return items.join(QStringLiteral(", "));
}

} // namespace

HotkeySetupModel::HotkeySetupModel(Session session, std::unique_ptr<DesktopCustomShortcuts> shortcuts,
                                   QString program, QObject *parent)
    : QObject(parent)
    , m_session(std::move(session))
    , m_shortcuts(std::move(shortcuts))
    , m_program(std::move(program))
{
    // Reading only: what an earlier press added.
    if (m_shortcuts)
        m_added = int(m_shortcuts->addedIds().size());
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
    m_status = status;
    Q_EMIT changed();
}

bool HotkeySetupModel::hotkeysMissing() const
{
    return !m_status.pending && !m_status.unsupported.isEmpty();
}

QString HotkeySetupModel::desktopName() const
{
    if (m_shortcuts)
        return m_shortcuts->desktopName();
    return m_session.desktop.isEmpty() ? QStringLiteral("your desktop") : m_session.desktop;
}

QString HotkeySetupModel::summary() const
{
    const int total = int(HotkeyTable::bindings().size());
    if (m_added > 0) {
        return QStringLiteral("%1 of Kelvrin's %2 keys are in %3's keyboard shortcuts and work in every window.")
            .arg(m_added)
            .arg(total)
            .arg(desktopName());
    }
    if (m_status.pending)
        return QStringLiteral("Kelvrin is asking the desktop for its hot keys…");
    if (!m_status.unsupported.isEmpty()) {
        QString text = m_session.wayland
            ? QStringLiteral("This Wayland desktop gives apps no global hot keys, so Kelvrin's keys work only while "
                             "one of its windows has the focus.")
            : QStringLiteral("The desktop binds no global hot keys for Kelvrin, so its keys work only while one of "
                             "its windows has the focus.");
        if (offersDesktopShortcuts())
            text += QStringLiteral(" Add them to %1's own keyboard shortcuts to use them everywhere.").arg(desktopName());
        else if (offersCommandList())
            text += QStringLiteral(" To use them everywhere, bind these commands to the keys in your desktop's "
                                   "keyboard settings:");
        return text;
    }
    if (!m_status.taken.isEmpty()) {
        return QStringLiteral("%1 of %2 hot keys work in every window. Another program holds %3.")
            .arg(total - m_status.taken.size())
            .arg(total)
            .arg(quoteList(m_status.taken));
    }
    return m_session.wayland
        ? QStringLiteral("All %1 hot keys work in every window, through the desktop's global shortcuts.").arg(total)
        : QStringLiteral("All %1 hot keys work in every window.").arg(total);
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
        m_added = int(m_shortcuts->addedIds().size());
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
    m_added = int(m_shortcuts->addedIds().size());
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
