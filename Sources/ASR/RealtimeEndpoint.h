#pragma once

#include <QUrl>

// Address of the realtime speech-to-text service's WebSocket endpoint.
class RealtimeEndpoint
{
public:
    RealtimeEndpoint() = delete;

    // The production service unless KELVRIN_REALTIME_URL names another host.
    // Plain ws:// is accepted for loopback hosts only; the path and query are
    // always the transcription endpoint's.
    static QUrl fromEnvironment();
    // The endpoint on the host of `base` (scheme, host and port are kept).
    // An unusable base gives the production endpoint.
    static QUrl forBase(const QUrl &base);
};
