#include "PortalScreenshot.h"

#include "BusNameOwner.h"

#include <QCoroDBusPendingCall>
#include <QCoroSignal>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QUrl>

namespace {

Q_LOGGING_CATEGORY(lcScreenshot, "com.kelvrin.app.screenshot", QtInfoMsg)

constexpr char requestInterface[] = "org.freedesktop.portal.Request";

// The portal's answers (org.freedesktop.portal.Request.Response).
constexpr uint responseSuccess = 0;
constexpr uint responseCancelled = 1;

// A picture larger than any screen is not read (8K by 8K at 4 bytes a pixel).
constexpr qint64 maxPictureBytes = 256LL * 1024 * 1024;

// Why the portal could not be asked, in words for the user.
QString failureText(const QDBusError &error)
{
    const QString name = error.name();
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")
        || name == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface"))
        return QStringLiteral("this desktop offers no screenshot portal (install xdg-desktop-portal and the portal "
                              "of your desktop, such as xdg-desktop-portal-gnome or xdg-desktop-portal-wlr)");
    if (error.type() == QDBusError::Disconnected)
        return QStringLiteral("the session bus is not reachable");
    return QStringLiteral("the desktop's screenshot portal did not answer (%1)").arg(error.message());
}

} // namespace

QString PortalScreenshot::serviceName()
{
    return QStringLiteral("org.freedesktop.portal.Desktop");
}

QString PortalScreenshot::objectPath()
{
    return QStringLiteral("/org/freedesktop/portal/desktop");
}

QString PortalScreenshot::interfaceName()
{
    return QStringLiteral("org.freedesktop.portal.Screenshot");
}

PortalScreenshot::PortalScreenshot(QDBusConnection connection, const QString &service, QObject *parent)
    : QObject(parent)
    , m_connection(std::move(connection))
    , m_service(service)
{
}

PortalScreenshot::~PortalScreenshot()
{
    unwatch();
}

QString PortalScreenshot::requestPath(const QString &token) const
{
    // The portal names the request after the caller's unique bus name
    // (":1.42" becomes "1_42") and the token we chose, so the answer can be
    // listened for before the call is made.
    QString sender = m_connection.baseService();
    if (sender.startsWith(QLatin1Char(':')))
        sender.remove(0, 1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return objectPath() + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

bool PortalScreenshot::watch(const QString &path)
{
    unwatch();
    // From every sender (see BusNameOwner); onResponse() keeps the portal's alone.
    if (!m_connection.connect(QString(), path, QLatin1String(requestInterface), QStringLiteral("Response"), this,
                              SLOT(onResponse(QDBusMessage))))
        return false;
    m_watchedPath = path;
    return true;
}

void PortalScreenshot::unwatch()
{
    if (m_watchedPath.isEmpty())
        return;
    m_connection.disconnect(QString(), m_watchedPath, QLatin1String(requestInterface), QStringLiteral("Response"),
                            this, SLOT(onResponse(QDBusMessage)));
    m_watchedPath.clear();
}

void PortalScreenshot::onResponse(const QDBusMessage &message)
{
    // No other program on the bus may hand us a file to read and delete.
    const QList<QVariant> arguments = message.arguments();
    if (message.service() != m_owner || message.path() != m_watchedPath || arguments.size() < 2)
        return;
    m_response = std::make_pair(arguments.at(0).toUInt(), qdbus_cast<QVariantMap>(arguments.at(1)));
    Q_EMIT responded();
}

QCoro::Task<PortalScreenshot::Outcome> PortalScreenshot::take(std::chrono::milliseconds timeout)
{
    Outcome outcome;
    m_response.reset();
    const QString token = QStringLiteral("kelvrin%1_%2").arg(++m_counter).arg(QRandomGenerator::global()->generate());
    BusNameOwner portal(m_connection, m_service);
    portal.find(timeout);
    if (!portal.isFinished())
        co_await qCoro(&portal, &BusNameOwner::finished);
    if (portal.owner().isEmpty()) {
        qCWarning(lcScreenshot) << "the screenshot portal is not there:" << portal.error().name();
        outcome.error = failureText(portal.error());
        co_return outcome;
    }
    unwatch();
    m_owner = portal.owner();
    if (!watch(requestPath(token))) {
        outcome.error = QStringLiteral("the session bus is not reachable");
        co_return outcome;
    }

    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("interactive"), false);
    options.insert(QStringLiteral("modal"), false);
    QDBusMessage call = QDBusMessage::createMethodCall(m_owner, objectPath(), interfaceName(),
                                                       QStringLiteral("Screenshot"));
    call << QString() << options;
    const QDBusMessage reply = co_await m_connection.asyncCall(call, int(timeout.count()));
    if (reply.type() != QDBusMessage::ReplyMessage) {
        unwatch();
        qCWarning(lcScreenshot) << "the screenshot portal failed:" << reply.errorName();
        outcome.error = failureText(QDBusError(reply));
        co_return outcome;
    }
    // An older portal may name the request itself; listen there instead.
    const QList<QVariant> arguments = reply.arguments();
    if (!arguments.isEmpty()) {
        const QString handle = qvariant_cast<QDBusObjectPath>(arguments.first()).path();
        if (!handle.isEmpty() && handle != m_watchedPath && !m_response)
            watch(handle);
    }
    if (!m_response) {
        // The desktop may ask the user first; a bounded wait still ends.
        co_await qCoro(this, &PortalScreenshot::responded, timeout);
    }
    unwatch();
    if (!m_response) {
        outcome.error = QStringLiteral("the desktop's screenshot portal gave no answer");
        co_return outcome;
    }
    const auto [response, results] = *std::exchange(m_response, std::nullopt);
    if (response == responseSuccess)
        co_return readPicture(results);
    outcome.refused = true;
    outcome.error = response == responseCancelled
        ? QStringLiteral("the desktop declined the screenshot request. Ask again and choose Allow when the desktop "
                         "asks whether Kelvrin may take screenshots")
        : QStringLiteral("the desktop could not take the screenshot");
    co_return outcome;
}

PortalScreenshot::Outcome PortalScreenshot::readPicture(const QVariantMap &results)
{
    Outcome outcome;
    const QUrl uri(results.value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile()) {
        outcome.error = QStringLiteral("the desktop's screenshot portal gave no picture");
        return outcome;
    }
    const QString path = uri.toLocalFile();
    const QFileInfo info(path);
    if (!info.isFile() || info.size() <= 0 || info.size() > maxPictureBytes) {
        outcome.error = QStringLiteral("the desktop's screenshot portal gave no readable picture");
        return outcome;
    }
    QImage image(path);
    // The file was made for this request alone; a picture of the user's
    // screen is not left behind on disk.
    if (!QFile::remove(path))
        qCDebug(lcScreenshot) << "could not remove the portal's picture" << path;
    if (image.isNull()) {
        outcome.error = QStringLiteral("the desktop's screenshot portal gave no readable picture");
        return outcome;
    }
    outcome.image = std::move(image);
    return outcome;
}
