#include "PortalScreenshotRequest.h"

#include <QDBusArgument>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>

namespace {

Q_LOGGING_CATEGORY(lcScreenshotRequest, "com.kelvrin.app.screenshot", QtInfoMsg)

constexpr char requestInterface[] = "org.freedesktop.portal.Request";

} // namespace

PortalScreenshotRequest::PortalScreenshotRequest(QDBusConnection connection, const QString &owner, QObject *parent)
    : QObject(parent)
    , m_connection(std::move(connection))
    , m_owner(owner)
    , m_pending(PendingAtQuit::instance().hold())
{
}

PortalScreenshotRequest::~PortalScreenshotRequest()
{
    unwatch();
}

bool PortalScreenshotRequest::watch(const QString &path)
{
    unwatch();
    // From every sender (see BusNameOwner); onResponse() keeps the portal's alone.
    if (!m_connection.connect(QString(), path, QLatin1String(requestInterface), QStringLiteral("Response"), this,
                              SLOT(onResponse(QDBusMessage))))
        return false;
    m_watchedPath = path;
    return true;
}

void PortalScreenshotRequest::unwatch()
{
    if (m_watchedPath.isEmpty())
        return;
    m_connection.disconnect(QString(), m_watchedPath, QLatin1String(requestInterface), QStringLiteral("Response"),
                            this, SLOT(onResponse(QDBusMessage)));
    m_watchedPath.clear();
}

void PortalScreenshotRequest::onResponse(const QDBusMessage &message)
{
    // No other program on the bus may hand us a file to read and delete.
    const QList<QVariant> arguments = message.arguments();
    if (message.service() != m_owner || message.path() != m_watchedPath || arguments.size() < 2 || m_response)
        return;
    unwatch();
    m_pending.release();
    const Response response(arguments.at(0).toUInt(), qdbus_cast<QVariantMap>(arguments.at(1)));
    if (m_abandoned) {
        qCDebug(lcScreenshotRequest) << "the screenshot portal answered after we stopped waiting";
        removePicture(response.second);
        deleteLater();
        return;
    }
    m_response = response;
    Q_EMIT responded();
}

void PortalScreenshotRequest::abandon()
{
    if (m_response) {
        // Answered already: whatever it handed over is nobody's to read now.
        removePicture(m_response->second);
        deleteLater();
        return;
    }
    m_abandoned = true;
    // Nothing can come any more.
    if (m_watchedPath.isEmpty())
        deleteLater();
}

QString PortalScreenshotRequest::pictureFile(const QVariantMap &results)
{
    const QUrl uri(results.value(QStringLiteral("uri")).toString());
    return uri.isLocalFile() ? uri.toLocalFile() : QString();
}

void PortalScreenshotRequest::removePicture(const QVariantMap &results)
{
    const QString path = pictureFile(results);
    // The file was made for this request alone; a picture of the user's
    // screen is not left behind on disk.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    if (!QFile::remove(path))
        qCDebug(lcScreenshotRequest) << "could not remove the portal's picture" << path;
}
