#include "KelvrinBackend.h"

#include "ServiceAddress.h"

QUrl KelvrinBackend::productionUrl()
{
    return QUrl(QStringLiteral("https://api.kelvrin.com"));
}

QUrl KelvrinBackend::baseUrl()
{
    static const QUrl address = ServiceAddress::fromEnvironment("KELVRIN_BACKEND_URL", productionUrl());
    return address;
}
