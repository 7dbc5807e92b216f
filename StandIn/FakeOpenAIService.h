#pragma once

#include "FakeServiceModule.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QQueue>
#include <QString>

#include <nlohmann/json.hpp>

// Plays the two OpenAI endpoints of the file-upload transcription modes:
// POST "/v1/audio/transcriptions" (a multipart form with a WAV file, answered
// with {"text": ...}) and POST "/v1/chat/completions" (the transcript
// cleanup, answered with one choice). Only the configured API key passes;
// others get 401 as the real service answers. Error replies, stalls and
// delays are scripted on the server (FakeServer::enqueueReply and friends).
class FakeOpenAIService : public FakeServiceModule
{
    Q_OBJECT

public:
    static QString transcriptionsPath(); // "/v1/audio/transcriptions"
    static QString chatCompletionsPath(); // "/v1/chat/completions"
    static QString defaultApiKey();       // "sk-standin-openai"

    // One received upload, its form taken apart.
    struct Upload {
        QByteArray bearerToken;
        QByteArray boundary;
        // Text parts by name, in order of arrival.
        QList<QPair<QString, QByteArray>> fields;
        QByteArray fileName;
        QByteArray fileContentType;
        QByteArray file;
        bool wellFormed = false;

        QByteArray field(const QString &name) const;
        bool hasField(const QString &name) const;
    };

    explicit FakeOpenAIService(QObject *parent = nullptr);

    void setApiKey(const QString &key) { m_apiKey = key; }
    // Texts of the next uploads, in order; afterwards the default text.
    void enqueueTranscript(const QString &text) { m_transcripts.enqueue(text); }
    void setDefaultTranscript(const QString &text) { m_defaultTranscript = text; }
    // Contents of the next cleanup answers; afterwards the user's text, its
    // first letter capitalised and a full stop added.
    void enqueueCleanup(const QString &content) { m_cleanups.enqueue(content); }

    // What was received, while recording.
    const QList<Upload> &uploads() const { return m_uploads; }
    const QList<nlohmann::json> &cleanupRequests() const { return m_cleanupRequests; }

    // The parts of a multipart/form-data body.
    static Upload parseMultipart(const QByteArray &contentType, const QByteArray &body);

    bool handle(const FakeHttpRequest &request, FakeHttpExchange exchange) override;

Q_SIGNALS:
    void uploadReceived(int count);
    void cleanupReceived(int count);

private:
    QString m_apiKey;
    QString m_defaultTranscript = QStringLiteral("Let's review the security roadmap.");
    QQueue<QString> m_transcripts;
    QQueue<QString> m_cleanups;
    QList<Upload> m_uploads;
    QList<nlohmann::json> m_cleanupRequests;
    int m_uploadCount = 0;
    int m_cleanupCount = 0;
};
