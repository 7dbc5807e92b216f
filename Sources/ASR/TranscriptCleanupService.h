#pragma once

#include "CancellationFlag.h"
#include "TranscriptionClock.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;

// Tidies one transcript line through the OpenAI chat completions API
// (punctuation, fillers, obvious mishearings; the meaning unchanged). Any
// failure, an empty answer included, keeps the line as it was: the caller
// always gets a text, after 5 s without progress or 10 s in all at most.
class TranscriptCleanupService
{
public:
    // `baseUrl` is the API's root; requests go to its "/v1/chat/completions".
    explicit TranscriptCleanupService(QUrl baseUrl, std::shared_ptr<TranscriptionClock> clock = {},
                                      QNetworkAccessManager *network = nullptr);

    QCoro::Task<QString> cleanup(QString text, QString apiKey, std::shared_ptr<CancellationFlag> cancel = {});

    const QUrl &endpoint() const { return m_endpoint; }
    // The fixed instructions of the request.
    static QString instructions();

private:
    QUrl m_endpoint;
    std::shared_ptr<TranscriptionClock> m_clock;
    QNetworkAccessManager *m_network;
};
