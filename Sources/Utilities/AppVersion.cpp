#include "AppVersion.h"

QString AppVersion::text()
{
    return QStringLiteral(KELVRIN_VERSION);
}

QByteArray AppVersion::userAgent()
{
    return QByteArrayLiteral("Kelvrin/" KELVRIN_VERSION);
}
