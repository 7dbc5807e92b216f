#pragma once

#include "HandOverClient.h"
#include "HotkeyNames.h"

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

// One running app per data folder. The first start holds the data folder's
// own lock file (a killed holder's lock counts as stale, so it never blocks a
// start) and listens on a local socket; a second start asks the first to show
// its overlay and leaves. The data folder's lock is what every start meets,
// whatever its environment: a start under su, sudo or cron, or from another
// run of the run command, has a runtime folder of its own or none. The socket
// lives in the user's runtime folder (named after the data folder, guarded by
// a second lock there) and the data folder records where it is; without a
// usable runtime folder it lives in the data folder. The socket also takes
// hot-key actions named on the command line (HandOverClient). When neither folder can
// hold a lock (a read-only home, a full disk), the app runs without the guard
// rather than not at all.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        Primary,             // this process holds the lock (and listens, unless listen() failed)
        HandedOver,          // the running instance showed its overlay (see shownBy()); exit 0
        PrimaryNotAnswering, // a running instance holds the lock but could not be reached or did not answer; exit 1
        Unguarded,           // no place can hold the lock: run without the guard
    };

    static constexpr int answerTimeoutMs = 2000;

    // runtimeFolder: $XDG_RUNTIME_DIR, or empty when there is none.
    SingleInstance(const QString &dataFolder, const QString &runtimeFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The login session's runtime folder (HandOverClient::loginRuntimeFolder),
    // set before acquire(): where the socket lives elsewhere, a link to it
    // there lets a command from the desktop's session find this app however
    // it was started, and a second start looks there too.
    void setLoginRuntimeFolder(const QString &folder);

    Outcome acquire();
    // Before acquire(), and with nothing set up yet (no display is needed):
    // when another app holds the lock, hands over to it as acquire() would
    // (HandedOver or PrimaryNotAnswering); nothing when none does.
    std::optional<Outcome> handOverToRunning();
    // Run in the primary for each second start (on the main thread).
    void setOnShowRequested(std::function<void()> handler) { m_onShowRequested = std::move(handler); }
    // Run in the primary for each action sent from the command line; the
    // sender is answered once it has run.
    void setOnActionRequested(std::function<void(HotkeyAction)> handler) { m_onActionRequested = std::move(handler); }

    // After HandedOver: the running app's pid and display.
    std::optional<HandOverClient::Shown> shownBy() const { return m_shownBy; }

    // The lock that decided the outcome, and the socket listened on (the
    // primary) or asked (a second start), once acquire() has run.
    QString lockPath() const { return m_lockPath; }
    QString socketPath() const { return m_socketPath; }
    // The data folder's file naming the primary's socket.
    QString socketRecordPath() const;
    // After PrimaryNotAnswering: why this start stops, in one sentence.
    QString stopReason() const;

    // The folder the lock may live in when it is private to this user: owned
    // by them and closed to everyone else. Empty otherwise.
    static QString privateRuntimeFolder(const QString &candidate);

private:
    enum class LockResult { Locked, HeldByAnother, Unusable };

    static LockResult lockAt(const QString &path, std::unique_ptr<QLockFile> &held);
    QString dataLockPath() const;
    QString runtimeSocketPath() const;
    QString runtimeLockPath() const;
    static bool removeUnheldUnreadableLock(const QString &path);
    void listen();
    void stopListening();
    void recordSocket();
    QString recordedSocket() const;
    void linkIntoLoginFolder();
    std::vector<std::string> runtimeFolders() const;
    bool askPrimaryToShow();
    void handleConnections();
    QByteArray answerRequest(const QByteArray &line);

    QString m_dataFolder;
    QString m_runtimeFolder;
    QString m_loginRuntimeFolder;
    QString m_loginLink;
    QString m_lockPath;
    QString m_socketPath;
    bool m_reachedPrimary = false;
    // Sockets that took a second start's connection but are another account's.
    std::vector<HandOverClient::Refused> m_refused;
    std::unique_ptr<QLockFile> m_dataLock;
    std::unique_ptr<QLockFile> m_runtimeLock;
    int m_listenFd = -1;
    QSocketNotifier *m_listenNotifier = nullptr;
    bool m_recorded = false;
    std::optional<HandOverClient::Shown> m_shownBy;
    std::function<void()> m_onShowRequested;
    std::function<void(HotkeyAction)> m_onActionRequested;
};
