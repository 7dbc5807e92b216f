#include "RealtimeEndpoint.h"

#include "KelvrinLogger.h"
#include "ServiceAddress.h"

namespace {

const QString kProductionBase = QStringLiteral("wss://api.openai.com");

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
    const bool usable = (scheme == QLatin1String("wss") || scheme == QLatin1String("ws"))
        && ServiceAddress::isAcceptable(url);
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
