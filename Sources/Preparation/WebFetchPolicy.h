#pragma once

#include "HttpCall.h"

#include <QUrl>

#include <chrono>

// How the preparation screens reach the web: https only (every redirect hop
// included, at most five), 20 s without data or 60 s in all, bodies capped at
// 2 MB for feeds and searches and 20 MB for imported documents; the company
// intelligence fetch, all its searches together, has 25 s. Plain http on
// loopback can be allowed, for tests against local stand-ins.
struct WebFetchPolicy
{
    std::chrono::milliseconds idleTimeout{std::chrono::seconds(20)};
    std::chrono::milliseconds totalTimeout{std::chrono::seconds(60)};
    qint64 feedMaxBytes = 2 * 1024 * 1024;
    qint64 documentMaxBytes = 20 * 1024 * 1024;
    int maxRedirects = 5;
    // The searches of one company-intelligence fetch run side by side within it.
    std::chrono::milliseconds intelDeadline{std::chrono::seconds(25)};
    bool allowLoopbackHttp = false;

    bool isAllowed(const QUrl &url) const;
    HttpFetchLimits feedLimits() const;
    HttpFetchLimits documentLimits() const;
};
