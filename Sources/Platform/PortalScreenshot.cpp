#include "PortalScreenshot.h"

#include "BusNameOwner.h"
#include "PortalScreenshotRequest.h"

#include <QCoroDBusPendingCall>
#include <QCoroSignal>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QUrl>

namespace {

Q_LOGGING_CATEGORY(lcScreenshot, "com.kelvrin.app.screenshot", QtInfoMsg)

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

PortalScreenshot::~PortalScreenshot() = default;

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

QCoro::Task<PortalScreenshot::Outcome> PortalScreenshot::take(std::chrono::milliseconds timeout)
{
    Outcome outcome;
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
    // Listened for before the call: the answer may come right after it. The
    // request outlives this call when the answer is late (see abandon()).
    auto *request = new PortalScreenshotRequest(m_connection, portal.owner(), QCoreApplication::instance());
    const auto giveUp = qScopeGuard([request] { request->abandon(); });
    if (!request->watch(requestPath(token))) {
        outcome.error = QStringLiteral("the session bus is not reachable");
        co_return outcome;
    }

    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("interactive"), false);
    options.insert(QStringLiteral("modal"), false);
    QDBusMessage call = QDBusMessage::createMethodCall(portal.owner(), objectPath(), interfaceName(),
                                                       QStringLiteral("Screenshot"));
    call << QString() << options;
    qCDebug(lcScreenshot) << "asking the screenshot portal for a picture";
    const QDBusMessage reply = co_await m_connection.asyncCall(call, int(timeout.count()));
    if (reply.type() != QDBusMessage::ReplyMessage) {
        // No answer comes for a call that failed.
        request->stopWatching();
        qCWarning(lcScreenshot) << "the screenshot portal failed:" << reply.errorName();
        outcome.error = failureText(QDBusError(reply));
        co_return outcome;
    }
    // An older portal may name the request itself; listen there instead.
    const QList<QVariant> arguments = reply.arguments();
    if (!arguments.isEmpty()) {
        const QString handle = qvariant_cast<QDBusObjectPath>(arguments.first()).path();
        if (!handle.isEmpty() && handle != request->watchedPath() && !request->response())
            request->watch(handle);
    }
    if (!request->response()) {
        // The desktop may ask the user first; a bounded wait still ends.
        co_await qCoro(request, &PortalScreenshotRequest::responded, timeout);
    }
    const std::optional<PortalScreenshotRequest::Response> answer = request->takeResponse();
    if (!answer) {
        outcome.error = QStringLiteral("the desktop's screenshot portal gave no answer");
        co_return outcome;
    }
    const auto &[response, results] = *answer;
    if (response == responseSuccess)
        co_return readPicture(results);
    // A refusal hands nothing over; anything it names goes all the same.
    PortalScreenshotRequest::removePicture(results);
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
    const QString path = PortalScreenshotRequest::pictureFile(results);
    if (path.isEmpty()) {
        outcome.error = QStringLiteral("the desktop's screenshot portal gave no picture");
        return outcome;
    }
    const QFileInfo info(path);
    std::optional<QImage> image;
    if (info.isFile() && info.size() > 0 && info.size() <= maxPictureBytes)
        image = QImage(path);
    // Read or not, the picture was made for this request alone.
    PortalScreenshotRequest::removePicture(results);
    if (!image || image->isNull()) {
        outcome.error = QStringLiteral("the desktop's screenshot portal gave no readable picture");
        return outcome;
    }
    outcome.image = std::move(*image);
    return outcome;
}
