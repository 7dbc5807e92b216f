#include "ServiceAddress.h"

#include "KelvrinLogger.h"

#include <QHostAddress>

bool ServiceAddress::isAcceptable(const QUrl &address)
{
    if (!address.isValid() || address.host().isEmpty())
        return false;
    const QString scheme = address.scheme().toLower();
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss"))
        return true;
    if (scheme != QLatin1String("http") && scheme != QLatin1String("ws"))
        return false;
    const QString host = address.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress ip(host);
    return !ip.isNull() && ip.isLoopback();
}

QUrl ServiceAddress::fromEnvironment(const char *variable, const QUrl &defaultAddress)
{
    const QString text = qEnvironmentVariable(variable).trimmed();
    if (text.isEmpty())
        return defaultAddress;
    QUrl address(text, QUrl::StrictMode);
    if (!isAcceptable(address)) {
        qCWarning(KelvrinLogger::app, "%s is not an https address (plain http is only for loopback); using the default",
                  variable);
        return defaultAddress;
    }
    // A trailing slash would double up with the endpoint paths appended later.
    QString path = address.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    address.setPath(path);
    return address;
}
