#include "HotkeySetupModel.h"

#include "DataFolderLocation.h"
#include "DesktopCustomShortcuts.h"
#include "DisplaySession.h"
#include "HotkeyTable.h"
#include "KeyboardLayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QPromise>
#include <QStandardPaths>

#include <algorithm>
#include <thread>

namespace {

// A word of a command line, quoted for the shell's rules where it needs it.
QString shellWord(QString word)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    return QLatin1Char('\'') + word.replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

// Two paths name one file (a link, "..", a second spelling).
bool sameFile(const QString &a, const QString &b)
{
    const QString first = QFileInfo(a).canonicalFilePath();
    const QString second = QFileInfo(b).canonicalFilePath();
    if (!first.isEmpty() && !second.isEmpty())
        return first == second;
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}

QString canonicalFolder(const QString &path)
{
    return QFile::decodeName(QByteArray::fromStdString(DataFolderLocation::canonical(QFile::encodeName(path).toStdString())));
}

} // namespace

HotkeySetupModel::HotkeySetupModel(Session session, std::unique_ptr<DesktopCustomShortcuts> shortcuts,
                                   QString program, QString dataFolder, QObject *parent)
    : QObject(parent)
    , m_session(std::move(session))
    , m_shortcuts(std::move(shortcuts))
    , m_program(std::move(program))
    , m_dataFolder(dataFolder.isEmpty() ? QString() : canonicalFolder(dataFolder))
    , m_ownReach(std::make_unique<HotkeyReach>(m_session.wayland))
    , m_reach(m_ownReach.get())
{
    start();
}

HotkeySetupModel::HotkeySetupModel(Session session, std::unique_ptr<DesktopCustomShortcuts> shortcuts,
                                   QString program, QString dataFolder, HotkeyReach &reach, QObject *parent)
    : QObject(parent)
    , m_session(std::move(session))
    , m_shortcuts(std::move(shortcuts))
    , m_program(std::move(program))
    , m_dataFolder(dataFolder.isEmpty() ? QString() : canonicalFolder(dataFolder))
    , m_reach(&reach)
{
    start();
}

void HotkeySetupModel::start()
{
    connect(&m_job, &QFutureWatcher<Outcome>::finished, this, &HotkeySetupModel::finishJob);
    // Reading only: what an earlier press added.
    readDesktopShortcuts();
    connect(m_reach, &HotkeyReach::changed, this, &HotkeySetupModel::changed);
    // The desktop binds keys by the symbol the layout puts on them.
    if (KeyboardLayout *layout = KeyboardLayout::current())
        connect(layout, &KeyboardLayout::changed, this, &HotkeySetupModel::readDesktopShortcuts);
    // The user changes keys in the desktop's own settings, then comes back.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive && !m_busy)
                readDesktopShortcuts();
        });
    }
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
    m_working.clear();
    m_stale.clear();
    m_added = 0;
    m_ownKeys = 0;
    m_usersKeys.clear();
    if (!m_shortcuts)
        return;
    // Only an entry whose command reaches this app counts as working; one the
    // user bound to a key of their own works on that key.
    QSet<quint32> ours;
    QHash<quint32, QString> userKeys;
    for (const DesktopCustomShortcuts::AddedEntry &entry : m_shortcuts->addedEntries()) {
        const auto binding = HotkeyTable::byCommandName(entry.id);
        const bool usersKey =
            binding && !DesktopCustomShortcuts::bindsOnly(entry.bindings, binding->desktopAccelerator());
        QString key;
        for (const QString &accelerator : entry.bindings) {
            key = DesktopCustomShortcuts::keycapOf(accelerator);
            if (!key.isEmpty())
                break;
        }
        if (usersKey && !key.isEmpty())
            m_usersKeys.insert(entry.id, key);
        if (std::optional<StaleEntry> stale = staleness(entry.id, entry.arguments)) {
            stale->usersKey = usersKey;
            m_stale.append(*stale);
            continue;
        }
        m_working.append(entry.id);
        if (!usersKey)
            ++m_ownKeys;
        if (!binding)
            continue;
        // An entry the user left without a key runs nothing.
        if (key.isEmpty())
            continue;
        ours.insert(binding->id);
        if (usersKey)
            userKeys.insert(binding->id, key);
    }
    m_added = int(m_working.size());
    QList<DesktopCustomShortcuts::Shortcut> wanted;
    for (const HotkeyBinding &binding : HotkeyTable::bindings())
        wanted.append({binding.commandName, QString(), binding.desktopAccelerator(), QString()});
    QHash<quint32, QString> heldBy;
    for (const DesktopCustomShortcuts::Taken &taken : m_shortcuts->heldElsewhere(wanted)) {
        if (const auto binding = HotkeyTable::byCommandName(taken.id))
            heldBy.insert(binding->id, taken.usedBy);
    }
    m_reach->setDesktopShortcuts(m_shortcuts->desktopName(), ours, heldBy, userKeys);
}

std::optional<HotkeySetupModel::StaleEntry> HotkeySetupModel::staleness(const QString &id,
                                                                        const QStringList &arguments) const
{
    // An entry counts when the desktop's run of it would reach this app: the
    // program still there and this one, the data folder this app's.
    const QString program = arguments.value(0);
    const QString found = QDir::isAbsolutePath(program) ? program : QStandardPaths::findExecutable(program);
    const QFileInfo file(found);
    if (found.isEmpty() || !file.isFile() || !file.isExecutable())
        return StaleEntry{id, Staleness::ProgramGone, program};
    if (!sameFile(found, m_program))
        return StaleEntry{id, Staleness::OtherProgram, program};
    if (m_dataFolder.isEmpty())
        return std::nullopt;
    if (arguments.size() < 5)
        return StaleEntry{id, Staleness::NoDataFolder, QString()};
    if (canonicalFolder(arguments.at(4)) != m_dataFolder)
        return StaleEntry{id, Staleness::OtherDataFolder, arguments.at(4)};
    return std::nullopt;
}

QStringList HotkeySetupModel::staleActions() const
{
    QStringList ids;
    for (const StaleEntry &entry : m_stale)
        ids.append(entry.id);
    return ids;
}

QString HotkeySetupModel::staleSummary() const
{
    if (m_stale.isEmpty())
        return {};
    QStringList reasons;
    for (const StaleEntry &entry : m_stale) {
        QString reason;
        switch (entry.why) {
        case Staleness::ProgramGone: reason = QStringLiteral("%1 is gone").arg(entry.named); break;
        case Staleness::OtherProgram: reason = QStringLiteral("they run another copy of Kelvrin, %1").arg(entry.named); break;
        case Staleness::OtherDataFolder:
            reason = QStringLiteral("they are for the Kelvrin whose data folder is %1").arg(entry.named);
            break;
        case Staleness::NoDataFolder: reason = QStringLiteral("an earlier version of Kelvrin added them"); break;
        }
        if (!reasons.contains(reason))
            reasons.append(reason);
    }
    return QStringLiteral("%1 of Kelvrin's keys in %2's keyboard shortcuts do not reach this Kelvrin (%3). “%4” "
                          "points them here; “%5” takes them away.")
        .arg(m_stale.size())
        .arg(desktopName(), reasons.join(QStringLiteral("; ")), QStringLiteral("Add Keys to %1 Shortcuts").arg(desktopName()),
             removalTitle());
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
    if (const QString stale = staleSummary(); !stale.isEmpty())
        return text + QLatin1Char(' ') + stale;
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
    return m_shortcuts && (m_added > 0 || !m_stale.isEmpty() || hotkeysMissing());
}

QString HotkeySetupModel::actionTitle() const
{
    return removesWorkingKeys() ? removalTitle() : QStringLiteral("Add Keys to %1 Shortcuts").arg(desktopName());
}

bool HotkeySetupModel::offersRemoval() const
{
    return m_shortcuts
        && std::any_of(m_stale.cbegin(), m_stale.cend(), [](const StaleEntry &entry) { return !entry.usersKey; });
}

QString HotkeySetupModel::removalTitle() const
{
    return QStringLiteral("Remove Kelvrin's Keys from %1 Shortcuts").arg(desktopName());
}

void HotkeySetupModel::remove()
{
    if (m_shortcuts && !m_busy)
        removeAll();
}

void HotkeySetupModel::removeAll()
{
    startJob([shortcuts = appShortcuts()](DesktopCustomShortcuts &store) {
        Outcome outcome;
        outcome.removal = true;
        outcome.removed = store.removeAdded(shortcuts);
        return outcome;
    });
}

QList<DesktopCustomShortcuts::Shortcut> HotkeySetupModel::appShortcuts() const
{
    QList<DesktopCustomShortcuts::Shortcut> shortcuts;
    for (const HotkeyBinding &binding : HotkeyTable::bindings()) {
        shortcuts.append({binding.commandName, QStringLiteral("Kelvrin: %1").arg(binding.description),
                          binding.desktopAccelerator(), command(binding.commandName)});
    }
    return shortcuts;
}

void HotkeySetupModel::press()
{
    if (!m_shortcuts || m_busy)
        return;
    if (removesWorkingKeys()) {
        removeAll();
        return;
    }
    startJob([shortcuts = appShortcuts()](DesktopCustomShortcuts &store) {
        Outcome outcome;
        outcome.added = store.add(shortcuts);
        return outcome;
    });
}

void HotkeySetupModel::startJob(std::function<Outcome(DesktopCustomShortcuts &)> job)
{
    m_busy = true;
    m_result = QStringLiteral("Changing %1's keyboard shortcuts…").arg(desktopName());
    QPromise<Outcome> promise;
    m_job.setFuture(promise.future());
    // Detached: a settings service that never answers holds only this
    // thread, and the model may go away meanwhile (the store is shared).
    std::thread([promise = std::move(promise), shortcuts = m_shortcuts, job = std::move(job)]() mutable {
        promise.start();
        promise.addResult(job(*shortcuts));
        promise.finish();
    }).detach();
    Q_EMIT changed();
}

void HotkeySetupModel::finishJob()
{
    if (!m_busy || m_job.future().resultCount() == 0)
        return;
    const Outcome outcome = m_job.result();
    m_busy = false;
    readDesktopShortcuts();
    if (outcome.removal) {
        const DesktopCustomShortcuts::RemoveResult &removed = outcome.removed;
        m_result = removed.error ? *removed.error
                                 : QStringLiteral("Removed %1 of Kelvrin's keys from %2's keyboard shortcuts.")
                                       .arg(removed.removed.size())
                                       .arg(desktopName());
        if (!removed.usersOwn.isEmpty()) {
            QStringList keys;
            for (const QString &id : removed.usersOwn)
                keys.append(m_usersKeys.value(id, QStringLiteral("no key")));
            const QString keyList = keys.join(QStringLiteral(", "));
            m_result += QLatin1Char(' ')
                + (removed.usersOwn.size() == 1
                       ? QStringLiteral("Your own key for one of them (%1) stays.").arg(keyList)
                       : QStringLiteral("Your own keys for %1 of them (%2) stay.")
                             .arg(removed.usersOwn.size())
                             .arg(keyList));
        }
    } else {
        m_result = addedText(outcome.added);
    }
    Q_EMIT changed();
}

QString HotkeySetupModel::addedText(const DesktopCustomShortcuts::AddResult &result) const
{
    QStringList lines;
    if (!result.added.isEmpty()) {
        lines.append(QStringLiteral("Added %1 keys to %2's keyboard shortcuts.").arg(result.added.size()).arg(desktopName()));
    }
    if (!result.repaired.isEmpty()) {
        lines.append(QStringLiteral("%1 of Kelvrin's keys in %2's keyboard shortcuts run this Kelvrin again.")
                         .arg(result.repaired.size())
                         .arg(desktopName()));
    }
    for (const DesktopCustomShortcuts::Taken &taken : result.taken) {
        const auto binding = HotkeyTable::byCommandName(taken.id);
        lines.append(QStringLiteral("%1 is already used by “%2” and was left as it is.")
                         .arg(binding ? binding->keycap() : taken.id, taken.usedBy));
    }
    for (const DesktopCustomShortcuts::Taken &changed : result.changedByUser) {
        const auto binding = HotkeyTable::byCommandName(changed.id);
        const QString key = binding ? binding->keycap() : changed.id;
        lines.append(changed.usedBy.isEmpty()
                         ? QStringLiteral("Kelvrin's entry for %1 now runs a command of yours and was left as it is.").arg(key)
                         : QStringLiteral("Kelvrin's entry for %1 is now your “%2” and was left as it is.")
                               .arg(key, changed.usedBy));
    }
    if (result.error)
        lines.append(*result.error);
    return lines.join(QLatin1Char(' '));
}

bool HotkeySetupModel::offersCommandList() const
{
    return !m_shortcuts && hotkeysMissing();
}

QString HotkeySetupModel::command(const QString &actionName) const
{
    // The desktop runs it in its own session, whose data folder need not be
    // the app's (the run command's stand-in keeps one of its own).
    QString line = shellWord(m_program) + QStringLiteral(" --action ") + actionName;
    if (!m_dataFolder.isEmpty())
        line += QStringLiteral(" --data-folder ") + shellWord(m_dataFolder);
    return line;
}

QStringList HotkeySetupModel::commandLines() const
{
    QStringList lines;
    for (const HotkeyBinding &binding : HotkeyTable::bindings())
        lines.append(QStringLiteral("%1: %2").arg(binding.keycap(), command(binding.commandName)));
    return lines;
}
