#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;

// One running app per data folder. The first start holds a lock file in the
// folder (a killed holder's lock counts as stale, so it never blocks a start)
// and listens on a local socket named after the folder; a second start asks
// the first to show its overlay and leaves.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        Primary,          // this process holds the lock and listens
        HandedOver,       // the running instance showed its overlay; exit 0
        PrimaryNotAnswering, // a running instance holds the lock but did not answer in time; exit 1
        Failed,           // the lock file cannot be written
    };

    static constexpr int answerTimeoutMs = 2000;

    explicit SingleInstance(const QString &dataFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    Outcome acquire();
    // Run in the primary for each second start (on the main thread).
    void setOnShowRequested(std::function<void()> handler) { m_onShowRequested = std::move(handler); }

    QString serverName() const { return m_serverName; }
    QString lockPath() const { return m_lockPath; }
    QString errorText() const { return m_errorText; }

    static QString serverNameFor(const QString &dataFolder);

private:
    bool askPrimaryToShow();
    void handleConnection();

    QString m_lockPath;
    QString m_serverName;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    std::function<void()> m_onShowRequested;
    QString m_errorText;
};
