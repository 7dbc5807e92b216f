#pragma once

#include "DesktopCustomShortcuts.h"
#include "HotkeyReach.h"

#include <QFutureWatcher>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// What the welcome window and Settings say about the hot keys in the session
// found (which keys work, and how to get the rest), and the one button that
// adds the app's keys to the desktop's own custom shortcuts or takes them
// away again. Which key works where is the reach's to say (HotkeyReach); this
// model tells the reach what the desktop's own shortcuts hold. Nothing is
// written to the desktop's settings but on press(). The writes wait on the
// desktop's settings service, so they run on a thread of their own and the
// result comes back to the main thread; the panic key never waits for them.
// Free of widgets; main thread only.
class HotkeySetupModel : public QObject
{
    Q_OBJECT

public:
    struct Session
    {
        bool wayland = false;
        // The desktop as XDG_CURRENT_DESKTOP names it ("GNOME"), or empty.
        QString desktop;
        bool trayAvailable = true;
    };

    // How the global hot keys fared.
    using KeyStatus = HotkeyReach::GlobalKeys;

    // `shortcuts`: the desktop's custom shortcuts where the app can add to
    // them, else null. `program`: the app's executable, for the commands.
    // `dataFolder`: the app's data folder, which the commands name so that
    // they reach this app from the desktop's own session; none in a command
    // where it is empty. `reach`: where the app's keys work, shared with the
    // rest of the app; the model keeps one of its own when none is given.
    HotkeySetupModel(Session session, std::unique_ptr<DesktopCustomShortcuts> shortcuts, QString program,
                     QString dataFolder = QString(), QObject *parent = nullptr);
    HotkeySetupModel(Session session, std::unique_ptr<DesktopCustomShortcuts> shortcuts, QString program,
                     QString dataFolder, HotkeyReach &reach, QObject *parent = nullptr);
    ~HotkeySetupModel() override;

    static Session currentSession(bool trayAvailable);

    // How the app's own binding of the keys fared (told to the reach).
    void setKeyStatus(const KeyStatus &status);
    HotkeyReach &reach() const { return *m_reach; }

    // Which keys work here, in a sentence or two.
    QString summary() const;
    // How to get a tray where the desktop has none; empty otherwise.
    QString trayHint() const;
    // Where the panic hide always is.
    static QString panicHint();

    // The button: shown where the desktop's own shortcuts can stand in for
    // hot keys it does not give, or where ours are there to take away or to
    // repair. It adds (and repairs) until every entry of ours runs this app,
    // then takes them away.
    bool offersDesktopShortcuts() const;
    QString actionTitle() const;
    void press();
    // A second button where entries of ours no longer run this app (its
    // program moved, another copy or data folder): takes every entry of ours
    // away without repairing them first.
    bool offersRemoval() const;
    QString removalTitle() const;
    void remove();
    // While a press's changes are on their way to the desktop's settings:
    // the buttons do nothing until they are done.
    bool isBusy() const { return m_busy; }
    // What the last press did (or that it is under way); empty before one.
    QString resultText() const { return m_result; }

    // Elsewhere: the commands to bind by hand, one line per key
    // ("Ctrl+Alt+E: /usr/bin/kelvrin --action panic").
    bool offersCommandList() const;
    QStringList commandLines() const;
    // The command that runs one action, quoted for a shell where needed.
    QString command(const QString &actionName) const;

    // The keys of ours in the desktop's shortcuts now whose command runs this
    // app on its data folder, those the user bound to keys of their own
    // among them (their entries are theirs: named with their keys, left by
    // the removal).
    int addedCount() const { return m_added; }
    // Their actions' command names ("panic"), and those of the entries of ours
    // whose command does not reach this app.
    QStringList workingActions() const { return m_working; }
    QStringList staleActions() const;

Q_SIGNALS:
    void changed();

private:
    // Why an entry of ours does not reach this app.
    enum class Staleness { ProgramGone, OtherProgram, OtherDataFolder, NoDataFolder };
    struct StaleEntry
    {
        QString id;
        Staleness why;
        // The program or data folder it names instead.
        QString named;
        // The user bound it to a key of their own: the removal leaves it.
        bool usersKey = false;
    };

    bool hotkeysMissing() const;
    // The app's keys as it writes them to the desktop's shortcuts.
    QList<DesktopCustomShortcuts::Shortcut> appShortcuts() const;
    // Entries that run this app on the key the app gave them: what a
    // removal takes.
    bool removesWorkingKeys() const { return m_ownKeys > 0 && m_stale.isEmpty(); }
    QString desktopName() const;
    void start();
    // Reads what the desktop's shortcuts hold now and tells the reach.
    void readDesktopShortcuts();
    std::optional<StaleEntry> staleness(const QString &id, const QStringList &arguments) const;
    QString staleSummary() const;
    void removeAll();

    // What a press did, from the thread that waited on the settings service.
    struct Outcome
    {
        bool removal = false;
        DesktopCustomShortcuts::AddResult added;
        DesktopCustomShortcuts::RemoveResult removed;
    };
    void startJob(std::function<Outcome(DesktopCustomShortcuts &)> job);
    void finishJob();
    QString addedText(const DesktopCustomShortcuts::AddResult &result) const;

    Session m_session;
    // Shared with a job under way, which may outlive the model.
    std::shared_ptr<DesktopCustomShortcuts> m_shortcuts;
    QString m_program;
    QString m_dataFolder;
    std::unique_ptr<HotkeyReach> m_ownReach;
    HotkeyReach *m_reach;
    int m_added = 0;
    // Of those, the ones still on the key the app gave them.
    int m_ownKeys = 0;
    // The user's own key of each entry of ours they bound to one, by action name.
    QHash<QString, QString> m_usersKeys;
    QStringList m_working;
    QList<StaleEntry> m_stale;
    QString m_result;
    bool m_busy = false;
    QFutureWatcher<Outcome> m_job;
};
