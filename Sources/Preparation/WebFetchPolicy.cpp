#include "WebFetchPolicy.h"

#include "ServiceAddress.h"

bool WebFetchPolicy::isAllowed(const QUrl &url) const
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return allowLoopbackHttp && scheme == QLatin1String("http") && ServiceAddress::isAcceptable(url);
}

namespace {

HttpFetchLimits limitsOf(const WebFetchPolicy &policy, qint64 maxBytes)
{
    HttpFetchLimits limits;
    limits.idleTimeout = policy.idleTimeout;
    limits.totalTimeout = policy.totalTimeout;
    limits.maxBodyBytes = maxBytes;
    limits.maxRedirects = policy.maxRedirects;
    limits.redirectAllowed = [policy](const QUrl &target) { return policy.isAllowed(target); };
    return limits;
}

} // namespace

HttpFetchLimits WebFetchPolicy::feedLimits() const
{
    return limitsOf(*this, feedMaxBytes);
}

HttpFetchLimits WebFetchPolicy::documentLimits() const
{
    return limitsOf(*this, documentMaxBytes);
}
