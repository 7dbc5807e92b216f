#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;

// One running app per data folder. The first start holds a lock file (a
// killed holder's lock counts as stale, so it never blocks a start) and
// listens on a local socket beside it; a second start asks the first to show
// its overlay and leaves. Both live in the user's runtime folder, named after
// the data folder; without a usable runtime folder, in the data folder. When
// neither can hold the lock (a read-only home, a full disk), the app runs
// without the guard rather than not at all.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        Primary,             // this process holds the lock (and listens, unless listen() failed)
        HandedOver,          // the running instance showed its overlay; exit 0
        PrimaryNotAnswering, // a running instance holds the lock but did not answer in time; exit 1
        Unguarded,           // no place can hold the lock: run without the guard
    };

    static constexpr int answerTimeoutMs = 2000;

    // runtimeFolder: $XDG_RUNTIME_DIR, or empty when there is none.
    SingleInstance(const QString &dataFolder, const QString &runtimeFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    Outcome acquire();
    // Run in the primary for each second start (on the main thread).
    void setOnShowRequested(std::function<void()> handler) { m_onShowRequested = std::move(handler); }

    // Where the lock and the socket are, once acquire() has chosen a place.
    QString lockPath() const { return m_lockPath; }
    QString socketPath() const { return m_socketPath; }

    // The folder the lock may live in when it is private to this user: owned
    // by them and closed to everyone else. Empty otherwise.
    static QString privateRuntimeFolder(const QString &candidate);

private:
    struct Place
    {
        QString lockPath;
        QString socketPath;
    };
    enum class LockResult { Locked, HeldByAnother, Unusable };

    LockResult lockAt(const Place &place);
    void listen();
    bool askPrimaryToShow();
    void handleConnection();

    QString m_dataFolder;
    QString m_runtimeFolder;
    QString m_lockPath;
    QString m_socketPath;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    std::function<void()> m_onShowRequested;
};
