#pragma once

#include "HttpCall.h"
#include "KelvrinAPI.h"
#include "KelvrinAPIError.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <memory>

#include <QNetworkAccessManager>

// The client of the maker's backend. A plain value without state of its own:
// it never retries and never renews a credential; callers decide that. Calls
// run on the given network session, or on the calling thread's shared one.
// Destroying the client (or the network session) aborts the calls it has in
// flight: each ends at once with a transport error, so nothing awaiting one
// outlives its owner suspended. Used on the thread that created it.
class KelvrinAPIClient : public KelvrinAPI
{
public:
    explicit KelvrinAPIClient(QUrl baseUrl, QNetworkAccessManager *network = nullptr, HttpCallLimits limits = {});

    const QUrl &baseUrl() const { return m_baseUrl; }

    QCoro::Task<EphemeralSecret> mintRealtimeSession(QString token, QString coachingSessionId) override;
    QCoro::Task<CoachingProfileFetchResult> coachingProfile(QString token) override;

    // Reads a mint reply: "value" and "expires_at" from the "client_secret"
    // object when there is one, else from the top level. Throws KelvrinAPIError.
    static EphemeralSecret parseEphemeral(const QByteArray &body);
    // Returns for 200-299; throws unauthorized (401), rateLimited (429) or server otherwise.
    static void throwIfError(int status, const QByteArray &body);

    // The address of an endpoint path under the base address.
    QUrl endpoint(const QString &path) const;

private:
    QCoro::Task<QByteArray> send(QNetworkRequest request, QByteArray verb, QByteArray body) const;

    QUrl m_baseUrl;
    QPointer<QNetworkAccessManager> m_network;
    bool m_ownNetwork;
    HttpCallLimits m_limits;
    // The scope of the calls in flight: it goes with the client and aborts them.
    std::unique_ptr<QObject> m_calls = std::make_unique<QObject>();
};
