#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QImage>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <optional>

// One picture of the screen through the desktop's screenshot portal
// (org.freedesktop.portal.Screenshot), the only way a program may read the
// screen on Wayland. Non-interactive: the desktop takes the whole screen at
// once, or asks the user the first time and remembers the answer. The file
// the desktop writes for us is read and then deleted, so no picture stays on
// disk: also one that comes after take() stopped waiting, and quitting waits
// for an answer still due (see PortalScreenshotRequest). Main thread only;
// one take() at a time per object.
class PortalScreenshot : public QObject
{
    Q_OBJECT

public:
    struct Outcome
    {
        std::optional<QImage> image;
        // Why there is no picture, in words for the user.
        std::optional<QString> error;
        // The user or the desktop said no (as opposed to a failure).
        bool refused = false;
    };

    static QString serviceName(); // "org.freedesktop.portal.Desktop"
    static QString objectPath();  // "/org/freedesktop/portal/desktop"
    static QString interfaceName(); // "org.freedesktop.portal.Screenshot"

    explicit PortalScreenshot(QDBusConnection connection, const QString &service = serviceName(),
                              QObject *parent = nullptr);
    ~PortalScreenshot() override;

    QCoro::Task<Outcome> take(std::chrono::milliseconds timeout);

private:
    QString requestPath(const QString &token) const;
    static Outcome readPicture(const QVariantMap &results);

    QDBusConnection m_connection;
    QString m_service;
    int m_counter = 0;
};
