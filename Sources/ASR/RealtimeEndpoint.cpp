#include "RealtimeEndpoint.h"

#include "KelvrinLogger.h"

#include <QHostAddress>
#include <QUrlQuery>

namespace {

const QString kProductionBase = QStringLiteral("wss://api.openai.com");

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

QUrl RealtimeEndpoint::fromEnvironment()
{
    const QString configured = qEnvironmentVariable("KELVRIN_REALTIME_URL").trimmed();
    return forBase(QUrl(configured.isEmpty() ? kProductionBase : configured));
}

QUrl RealtimeEndpoint::forBase(const QUrl &base)
{
    QUrl url = base;
    const QString scheme = url.scheme().toLower();
    const bool usable = url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("wss") || (scheme == QLatin1String("ws") && isLoopbackHost(url.host())));
    if (!usable) {
        qCWarning(KelvrinLogger::transcription, "Ignoring realtime address %s: use wss://, or ws:// on a loopback host",
                  qPrintable(base.toString()));
        url = QUrl(kProductionBase);
    }
    url.setPath(QStringLiteral("/v1/realtime"));
    url.setQuery(QStringLiteral("intent=transcription"));
    url.setFragment({});
    return url;
}
