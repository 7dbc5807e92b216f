#include "FakeOpenAIService.h"

QString FakeOpenAIService::transcriptionsPath()
{
    return QStringLiteral("/v1/audio/transcriptions");
}

QString FakeOpenAIService::chatCompletionsPath()
{
    return QStringLiteral("/v1/chat/completions");
}

QString FakeOpenAIService::defaultApiKey()
{
    return QStringLiteral("sk-standin-openai");
}

QByteArray FakeOpenAIService::Upload::field(const QString &name) const
{
    for (const auto &[key, value] : fields)
        if (key == name)
            return value;
    return {};
}

bool FakeOpenAIService::Upload::hasField(const QString &name) const
{
    for (const auto &entry : fields)
        if (entry.first == name)
            return true;
    return false;
}

FakeOpenAIService::FakeOpenAIService(QObject *parent)
    : FakeServiceModule(parent), m_apiKey(defaultApiKey())
{
}

FakeOpenAIService::Upload FakeOpenAIService::parseMultipart(const QByteArray &contentType, const QByteArray &body)
{
    Upload upload;
    const qsizetype at = contentType.indexOf("boundary=");
    if (at < 0)
        return upload;
    upload.boundary = contentType.mid(at + 9).trimmed();
    const QByteArray delimiter = "--" + upload.boundary;
    qsizetype position = body.indexOf(delimiter);
    if (position != 0)
        return upload;
    for (;;) {
        position += delimiter.size();
        if (body.mid(position, 4) == "--\r\n" && position + 4 == body.size()) {
            upload.wellFormed = true;
            return upload;
        }
        if (body.mid(position, 2) != "\r\n")
            return upload;
        position += 2;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", position);
        if (headEnd < 0)
            return upload;
        const QByteArray head = body.mid(position, headEnd - position);
        const qsizetype next = body.indexOf("\r\n" + delimiter, headEnd + 4);
        if (next < 0)
            return upload;
        const QByteArray content = body.mid(headEnd + 4, next - headEnd - 4);
        QByteArray name;
        QByteArray fileName;
        QByteArray partType;
        for (const QByteArray &line : head.split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (trimmed.startsWith("Content-Disposition:")) {
                const qsizetype nameAt = trimmed.indexOf("name=\"");
                if (nameAt >= 0)
                    name = trimmed.mid(nameAt + 6, trimmed.indexOf('"', nameAt + 6) - nameAt - 6);
                const qsizetype fileAt = trimmed.indexOf("filename=\"");
                if (fileAt >= 0)
                    fileName = trimmed.mid(fileAt + 10, trimmed.indexOf('"', fileAt + 10) - fileAt - 10);
            } else if (trimmed.startsWith("Content-Type:")) {
                partType = trimmed.mid(13).trimmed();
            }
        }
        if (name == "file") {
            upload.fileName = fileName;
            upload.fileContentType = partType;
            upload.file = content;
        } else {
            upload.fields.append({QString::fromUtf8(name), content});
        }
        position = next + 2;
    }
}

bool FakeOpenAIService::handle(const FakeHttpRequest &request, FakeHttpExchange exchange)
{
    const bool isUpload = request.path == transcriptionsPath();
    const bool isCleanup = request.path == chatCompletionsPath();
    if (!isUpload && !isCleanup)
        return false;
    if (request.method != "POST") {
        exchange.respondJson(405, {{"error", {{"message", "method not allowed"}}}});
        return true;
    }
    if (QString::fromUtf8(request.bearerToken()) != m_apiKey) {
        exchange.respondJson(401, {{"error", {{"message", "Incorrect API key provided."}}}});
        return true;
    }
    if (isUpload) {
        Upload upload = parseMultipart(request.header("Content-Type"), request.body);
        upload.bearerToken = request.bearerToken();
        const bool usable = upload.wellFormed && !upload.file.isEmpty();
        if (isRecording())
            m_uploads.append(upload);
        Q_EMIT uploadReceived(++m_uploadCount);
        if (!usable) {
            exchange.respondJson(400, {{"error", {{"message", "Could not parse multipart form"}}}});
            return true;
        }
        const QString text = m_transcripts.isEmpty() ? m_defaultTranscript : m_transcripts.dequeue();
        exchange.respondJson(200, {{"text", text.toStdString()}});
        return true;
    }
    const auto body = nlohmann::json::parse(request.body.toStdString(), nullptr, false);
    if (isRecording())
        m_cleanupRequests.append(body);
    Q_EMIT cleanupReceived(++m_cleanupCount);
    QString content;
    if (!m_cleanups.isEmpty()) {
        content = m_cleanups.dequeue();
    } else {
        QString said;
        if (body.is_object() && body.contains("messages") && body["messages"].is_array()
            && body["messages"].size() >= 2 && body["messages"][1].contains("content")
            && body["messages"][1]["content"].is_string())
            said = QString::fromStdString(body["messages"][1]["content"].get<std::string>());
        content = said;
        if (!content.isEmpty()) {
            content[0] = content[0].toUpper();
            if (!content.endsWith(QLatin1Char('.')))
                content += QLatin1Char('.');
        }
    }
    exchange.respondJson(200, {{"id", "chatcmpl-standin"},
                               {"object", "chat.completion"},
                               {"choices", nlohmann::json::array({{{"index", 0},
                                                                   {"message", {{"role", "assistant"},
                                                                                {"content", content.toStdString()}}},
                                                                   {"finish_reason", "stop"}}})}});
    return true;
}
