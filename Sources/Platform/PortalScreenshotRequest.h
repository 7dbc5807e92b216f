#pragma once

#include "PendingAtQuit.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <utility>

// One request to the desktop's screenshot portal, from just before the call
// to the portal's answer. Only the portal's own answer counts. Quitting waits
// for the answer (within its bound), and a picture that the portal hands over
// after the caller stopped waiting (abandon()) is removed from the disk as it
// comes: desktops write it where every account may read it. Main thread only.
class PortalScreenshotRequest : public QObject
{
    Q_OBJECT

public:
    using Response = std::pair<uint, QVariantMap>;

    // `owner`: the unique bus name of the portal.
    PortalScreenshotRequest(QDBusConnection connection, const QString &owner, QObject *parent = nullptr);
    ~PortalScreenshotRequest() override;

    // Listens for the answer at this request path (again, after an older
    // portal named another one).
    bool watch(const QString &path);
    QString watchedPath() const { return m_watchedPath; }
    // No answer can come (the call failed).
    void stopWatching() { unwatch(); }

    const std::optional<Response> &response() const { return m_response; }
    std::optional<Response> takeResponse() { return std::exchange(m_response, std::nullopt); }

    // Nobody waits for the answer any more: the request keeps listening,
    // removes the picture of an answer that comes, and goes. Until then the
    // quit waits for it (give it the application object as its parent, so
    // it goes at the latest with it).
    void abandon();

    // The local file of a picture the answer names; empty when none.
    static QString pictureFile(const QVariantMap &results);
    // Removes the portal's picture file, if the answer names one.
    static void removePicture(const QVariantMap &results);

Q_SIGNALS:
    void responded();

private Q_SLOTS:
    void onResponse(const QDBusMessage &message);

private:
    void unwatch();

    QDBusConnection m_connection;
    QString m_owner;
    QString m_watchedPath;
    std::optional<Response> m_response;
    bool m_abandoned = false;
    PendingAtQuit::Hold m_pending;
};
