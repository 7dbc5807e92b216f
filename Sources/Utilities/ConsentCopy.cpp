#include "ConsentCopy.h"

const QUrl &ConsentCopy::learnMoreURL()
{
    static const QUrl url(QStringLiteral("https://kelvrin.com/terms"));
    return url;
}
