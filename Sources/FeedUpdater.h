#pragma once

#include "SoftwareVersion.h"
#include "UpdateFeedReader.h"
#include "Updater.h"
#include "UpdateWindow.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;

// Tells the user about new releases; it installs nothing. The feed is read
// just after start (once the events already waiting have run) and once a day.
// A newer release found by such a scheduled check waits while the user is in
// a call (or has hidden everything): the deferral is recorded, and the check
// runs again once the call is over. A check the user asks for always answers,
// also with "up to date" or an error, through the `present` hook: an answer
// that comes after a panic hide waits until the app is shown again. The window is kept out of screen
// capture before it shows. Main thread only.
class FeedUpdater final : public QObject, public Updater
{
    Q_OBJECT

public:
    struct Hooks
    {
        // True while a scheduled update must wait (capture or transcription
        // runs, or the session is hidden).
        std::function<bool()> shouldDefer;
        // A scheduled update was put off.
        std::function<void()> deferred;
        // Keeps a window out of screen capture; called before it shows.
        std::function<void(QWidget *)> exclude;
        // Opens the download page in the user's browser.
        std::function<void(const QUrl &)> openPage;
        // Brings the window on screen (the app holds it back while the panic
        // hide is in force); shown, raised and activated at once when not set.
        std::function<void(QWidget *)> present;
    };

    FeedUpdater(QNetworkAccessManager *network, SoftwareVersion currentVersion, Hooks hooks, QObject *parent = nullptr);
    ~FeedUpdater() override;

    void setFeedAddress(const QUrl &address) { m_feed = address; }
    // The interval of the scheduled checks (a day unless changed).
    void setCheckInterval(std::chrono::milliseconds interval);

    void start() override;
    void checkForUpdates() override;
    void checkForDeferredUpdate() override;

    UpdateWindow *window() const { return m_window; }
    int checksCompleted() const { return m_checksCompleted; }

    static SoftwareVersion applicationVersion();

Q_SIGNALS:
    void checkCompleted();

private:
    enum class Kind { Scheduled, UserInitiated, Deferred };

    QCoro::Task<void> check(Kind kind);
    void present(const std::function<void(UpdateWindow &)> &fill);

    UpdateFeedReader m_reader;
    SoftwareVersion m_current;
    Hooks m_hooks;
    QUrl m_feed;
    QTimer m_schedule;
    QPointer<UpdateWindow> m_window;
    int m_checksCompleted = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
