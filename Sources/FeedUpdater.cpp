#include "FeedUpdater.h"

#include "AppVersion.h"
#include "DeferredCall.h"
#include "KelvrinLogger.h"
#include "UpdateWindow.h"

#include <QDesktopServices>

FeedUpdater::FeedUpdater(QNetworkAccessManager *network, SoftwareVersion currentVersion, Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_reader(network)
    , m_current(std::move(currentVersion))
    , m_hooks(std::move(hooks))
    , m_feed(UpdateFeedReader::feedAddress())
{
    m_schedule.setInterval(std::chrono::hours(24));
    connect(&m_schedule, &QTimer::timeout, this, [this] { check(Kind::Scheduled); });
    if (!m_hooks.openPage)
        m_hooks.openPage = [](const QUrl &page) { QDesktopServices::openUrl(page); };
}

FeedUpdater::~FeedUpdater()
{
    *m_alive = false;
    delete m_window;
}

SoftwareVersion FeedUpdater::applicationVersion()
{
    return *SoftwareVersion::parse(AppVersion::text());
}

void FeedUpdater::setCheckInterval(std::chrono::milliseconds interval)
{
    m_schedule.setInterval(interval);
}

void FeedUpdater::start()
{
    m_schedule.start();
    // The first request brings up the network stack (and TLS for an https
    // feed), which the app's first frame must not wait for.
    DeferredCall::afterPendingEvents(this, [this] { check(Kind::Scheduled); });
}

void FeedUpdater::checkForUpdates()
{
    check(Kind::UserInitiated);
}

void FeedUpdater::checkForDeferredUpdate()
{
    check(Kind::Deferred);
}

QCoro::Task<void> FeedUpdater::check(Kind kind)
{
    const std::shared_ptr<bool> alive = m_alive;
    const UpdateFeedResult result = co_await m_reader.read(m_feed);
    if (!*alive)
        co_return;
    ++m_checksCompleted;

    if (result.error) {
        qCWarning(KelvrinLogger::app()).noquote()
            << "Update check failed:" << UpdateFeedReader::describe(*result.error) << result.detail;
        if (kind == Kind::UserInitiated) {
            const QString description = UpdateFeedReader::describe(*result.error);
            present([&](UpdateWindow &window) { window.showFailure(description); });
        }
        Q_EMIT checkCompleted();
        co_return;
    }

    const UpdateFeedEntry entry = *result.entry;
    if (entry.version <= m_current) {
        // Only the user's own question gets an answer when nothing is new.
        if (kind == Kind::UserInitiated)
            present([&](UpdateWindow &window) { window.showUpToDate(m_current.text()); });
        Q_EMIT checkCompleted();
        co_return;
    }

    qCInfo(KelvrinLogger::app()).noquote() << "Update available:" << entry.version.text();
    if (kind == Kind::Scheduled && m_hooks.shouldDefer && m_hooks.shouldDefer()) {
        if (m_hooks.deferred)
            m_hooks.deferred();
        Q_EMIT checkCompleted();
        co_return;
    }
    present([&](UpdateWindow &window) {
        window.showRelease(entry.version.text(), m_current.text(), entry.notes, entry.downloadPage);
    });
    Q_EMIT checkCompleted();
}

void FeedUpdater::present(const std::function<void(UpdateWindow &)> &fill)
{
    // One window: a second find refreshes it instead of stacking another.
    if (!m_window) {
        m_window = new UpdateWindow;
        connect(m_window, &UpdateWindow::downloadRequested, this, [this](const QUrl &page) { m_hooks.openPage(page); });
    }
    fill(*m_window);
    if (m_hooks.exclude) {
        m_window->winId();
        m_hooks.exclude(m_window);
    }
    if (m_hooks.present) {
        m_hooks.present(m_window);
        return;
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}
