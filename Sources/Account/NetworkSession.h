#pragma once

class QNetworkAccessManager;

// The shared network session of a thread (the main thread's is the app's
// shared session): one QNetworkAccessManager per thread, created on first use
// and deleted as the application closes or when the thread finishes.
class NetworkSession
{
public:
    NetworkSession() = delete;

    static QNetworkAccessManager *shared();
};
