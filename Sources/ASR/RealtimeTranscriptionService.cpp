#include "RealtimeTranscriptionService.h"

#include "RealtimeEndpoint.h"
#include "RealtimeSocketError.h"
#include "KelvrinLogger.h"

#include "AppVersion.h"
#include "CoroutineWake.h"

#include <QDeadlineTimer>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>
#include <QWebSocket>

#include <nlohmann/json.hpp>

#include <cmath>
#include <exception>

using nlohmann::json;

namespace {

qint64 monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A member that is a text of at least one character.
std::optional<QString> nonEmptyText(const json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    const auto &value = it->get_ref<const std::string &>();
    if (value.empty())
        return std::nullopt;
    return QString::fromStdString(value);
}

QString textOr(const json &object, const char *key, const QString &fallback)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return fallback;
    return QString::fromStdString(it->get<std::string>());
}

qint64 integerOr(const json &object, const char *key, qint64 fallback)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer())
        return fallback;
    return it->get<qint64>();
}

// Realtime events are small JSON objects. A message far larger, or nested far
// deeper, is not one of them; refusing it before parsing also keeps the
// recursive parts of the JSON code (printing, comparing) off deep input.
constexpr std::size_t kMaxEventBytes = 256 * 1024;
constexpr int kMaxEventDepth = 64;

bool nestingWithin(const std::string &text, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// What a log line may say about an event: its member names, never its values.
std::string memberNames(const json &object)
{
    std::string names;
    int listed = 0;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (listed++ == 12) {
            names += ", ...";
            break;
        }
        if (!names.empty())
            names += ", ";
        names += it.key();
    }
    return "{" + names + "}";
}

// A short excerpt of a service-side description (session settings) for the log.
std::string excerpt(const json &value)
{
    std::string text = value.dump();
    if (text.size() > 300)
        text = text.substr(0, 300) + "...";
    return text;
}

QString describeFailure(const std::exception &error)
{
    if (const auto *userFacing = dynamic_cast<const UserFacingError *>(&error))
        return userFacing->description();
    return QString::fromUtf8(error.what());
}

QString closeDescription(const QWebSocket *socket)
{
    if (socket->error() != QAbstractSocket::UnknownSocketError && !socket->errorString().isEmpty())
        return RealtimeSocketError::userText(socket);
    if (!socket->closeReason().isEmpty())
        return socket->closeReason();
    return QStringLiteral("The connection was closed by the server (code %1)").arg(int(socket->closeCode()));
}

} // namespace

RealtimeTranscriptionService::RealtimeTranscriptionService(const QString &apiKey, SecretProvider secretProvider,
                                                           const QUrl &endpoint, Timings timings, QObject *parent)
    : QObject(parent)
    , m_apiKey(apiKey)
    , m_secretProvider(std::move(secretProvider))
    , m_endpoint(endpoint)
    , m_timings(timings)
{
}

RealtimeTranscriptionService::RealtimeTranscriptionService(const QString &apiKey, SecretProvider secretProvider,
                                                           QObject *parent)
    : RealtimeTranscriptionService(apiKey, std::move(secretProvider), RealtimeEndpoint::fromEnvironment(), Timings{},
                                   parent)
{
}

RealtimeTranscriptionService::~RealtimeTranscriptionService()
{
    if (m_socket) {
        QWebSocket *socket = m_socket;
        QObject::disconnect(socket, nullptr, this, nullptr);
        socket->abort();
    }
}

void RealtimeTranscriptionService::setOnTranscription(TranscriptionCallback callback)
{
    m_onTranscription = std::move(callback);
}

void RealtimeTranscriptionService::setOnStateChange(StateCallback callback)
{
    m_onStateChange = std::move(callback);
}

void RealtimeTranscriptionService::setState(const RealtimeConnectionState &state)
{
    m_state = state;
    Q_EMIT sessionProgress();
}

void RealtimeTranscriptionService::notifyState()
{
    if (m_onStateChange)
        m_onStateChange(m_state);
}

QCoro::Task<void> RealtimeTranscriptionService::connect()
{
    if (!m_state.isDisconnected())
        co_return;

    const quint64 attempt = ++m_attempt;
    m_sessionCreated = false;
    m_sessionReady = false;
    m_intentionalDisconnect = false;
    setState(RealtimeConnectionState::connecting());
    notifyState();

    const QPointer<RealtimeTranscriptionService> self(this);
    QString secret = m_apiKey;
    if (m_secretProvider) {
        std::exception_ptr failure;
        QString failureText;
        try {
            secret = co_await m_secretProvider();
        } catch (const std::exception &error) {
            failure = std::current_exception();
            failureText = describeFailure(error);
        }
        if (failure) {
            // A disconnect (or a newer connect) while minting owns the state now.
            if (self && attempt == m_attempt) {
                setState(RealtimeConnectionState::error(QStringLiteral("Couldn't mint realtime session: ") + failureText));
                notifyState();
                disconnect();
            }
            std::rethrow_exception(failure);
        }
    }
    if (!self || attempt != m_attempt || m_intentionalDisconnect)
        throw RealtimeError::notConnected();

    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // Refuse an oversized event as its frames arrive, not once it has been
    // assembled: the socket's own limit (about 2 GB) would let one fill memory.
    socket->setMaxAllowedIncomingFrameSize(kMaxEventBytes);
    socket->setMaxAllowedIncomingMessageSize(kMaxEventBytes);
    // Nor may the opening handshake's answer: its status line and headers
    // are read whole, and one that never ends would be stored until the
    // handshake's time-out. The socket holds no more than two of the largest
    // frames (a frame is read only once all of it is held).
    socket->setReadBufferSize(2 * qint64(kMaxEventBytes));
    m_socket = socket;
    QNetworkRequest request(m_endpoint);
    request.setRawHeader("Authorization", "Bearer " + secret.toUtf8());
    request.setRawHeader("User-Agent", AppVersion::userAgent());
    startReceiving(socket);
    QTimer::singleShot(m_timings.handshake, socket, [this, socket] {
        if (socket->state() != QAbstractSocket::ConnectedState) {
            handleReceiveFailure(socket, QStringLiteral("The connection timed out."));
            socket->abort();
        }
    });
    socket->open(request);
    qCDebug(KelvrinLogger::transcription, "WebSocket connecting...");

    qCDebug(KelvrinLogger::transcription, "Waiting for session.created...");
    switch (co_await waitFor(&RealtimeTranscriptionService::m_sessionCreated, m_timings.sessionCreated, attempt, true)) {
    case WaitOutcome::Ready:
        break;
    case WaitOutcome::Failed: {
        const QString reason = m_state.message();
        disconnect();
        throw RealtimeError::connectionFailed(reason);
    }
    case WaitOutcome::TimedOut:
        disconnect();
        throw RealtimeError::connectionFailed(
            QStringLiteral("No session.created within 10s (check that this key has Realtime API access)"));
    case WaitOutcome::Abandoned:
        throw RealtimeError::notConnected();
    }

    qCDebug(KelvrinLogger::transcription, "Sending session config...");
    try {
        configureSession();
    } catch (const std::exception &) {
        // A half-configured socket is of no use to anyone: close it before reporting.
        disconnect();
        throw;
    }

    qCDebug(KelvrinLogger::transcription, "Waiting for session.updated...");
    // An error before the configuration is confirmed means the session is not
    // usable, so it fails the connect like one during the first wait.
    switch (co_await waitFor(&RealtimeTranscriptionService::m_sessionReady, m_timings.sessionUpdated, attempt, true)) {
    case WaitOutcome::Ready:
        break;
    case WaitOutcome::Failed: {
        const QString reason = m_state.message();
        disconnect();
        throw RealtimeError::connectionFailed(reason);
    }
    case WaitOutcome::TimedOut:
        qCWarning(KelvrinLogger::transcription, "session.updated not received, proceeding anyway");
        m_sessionReady = true;
        break;
    case WaitOutcome::Abandoned:
        throw RealtimeError::notConnected();
    }

    setState(RealtimeConnectionState::connected());
    notifyState();
    qCDebug(KelvrinLogger::transcription, "Realtime API fully connected and ready");
}

QCoro::Task<RealtimeTranscriptionService::WaitOutcome>
RealtimeTranscriptionService::waitFor(bool RealtimeTranscriptionService::*flag, std::chrono::milliseconds timeout,
                                      quint64 attempt, bool errorEndsWait)
{
    const QDeadlineTimer deadline(timeout, Qt::PreciseTimer);
    const QPointer<RealtimeTranscriptionService> self(this);
    for (;;) {
        if (attempt != m_attempt || m_intentionalDisconnect)
            co_return WaitOutcome::Abandoned;
        if (this->*flag)
            co_return WaitOutcome::Ready;
        if (errorEndsWait && m_state.isError())
            co_return WaitOutcome::Failed;
        if (deadline.hasExpired())
            co_return WaitOutcome::TimedOut;
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration());
        CoroutineWake wake;
        QObject scope; // ends both hooks when this round of the wait is over
        QObject::connect(this, &RealtimeTranscriptionService::sessionProgress, &scope, [wake] { wake.fire(); });
        QTimer::singleShot(std::max(remaining, std::chrono::milliseconds(1)), Qt::PreciseTimer, &scope,
                           [wake] { wake.fire(); });
        co_await wake;
        if (!self)
            co_return WaitOutcome::Abandoned;
    }
}

void RealtimeTranscriptionService::configureSession()
{
    const QByteArray message = sessionConfigurationMessage();
    if (m_socket)
        sendText(message);
    qCDebug(KelvrinLogger::transcription, "Sent session config: %s", message.constData());
}

void RealtimeTranscriptionService::sendText(const QByteArray &message)
{
    QWebSocket *socket = m_socket;
    if (socket->state() != QAbstractSocket::ConnectedState) {
        const QString reason = socket->errorString().isEmpty() || socket->error() == QAbstractSocket::UnknownSocketError
            ? QStringLiteral("The WebSocket connection is closed.")
            : RealtimeSocketError::userText(socket);
        throw RealtimeSocketError(reason);
    }
    const qint64 sent = socket->sendTextMessage(QString::fromUtf8(message));
    if (sent < 0 || (sent == 0 && !message.isEmpty())) {
        qCWarning(KelvrinLogger::transcription, "WebSocket send failed: %s", qPrintable(socket->errorString()));
        throw RealtimeSocketError(RealtimeSocketError::userText(socket));
    }
    // Write now rather than on a later turn of the event loop: a deferred
    // write costs a wake-up of its own for every message.
    socket->flush();
}

void RealtimeTranscriptionService::disconnect()
{
    m_intentionalDisconnect = true;
    ++m_attempt;
    if (QWebSocket *socket = m_socket) {
        m_socket = nullptr;
        stopReceiving(socket);
        if (socket->state() == QAbstractSocket::UnconnectedState) {
            socket->deleteLater();
        } else {
            // Let the closing handshake finish before the socket goes away.
            QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            QTimer::singleShot(std::chrono::seconds(5), socket, &QObject::deleteLater);
            socket->close(QWebSocketProtocol::CloseCodeNormal);
        }
    }
    m_sessionCreated = false;
    m_sessionReady = false;
    setState(RealtimeConnectionState::disconnected());
    notifyState();
    qCDebug(KelvrinLogger::transcription, "Realtime API disconnected");
}

QCoro::Task<void> RealtimeTranscriptionService::sendAudio(std::vector<float> samples, int sampleRate)
{
    Q_UNUSED(sampleRate);
    if (!m_state.isConnected()) {
        qCWarning(KelvrinLogger::transcription, "sendAudio: Not connected (state: %s)", qPrintable(m_state.description()));
        throw RealtimeError::notConnected();
    }
    if (!m_sessionReady) {
        qCWarning(KelvrinLogger::transcription, "sendAudio: Session not ready yet");
        throw RealtimeError::notConnected();
    }
    const QByteArray message = makeAppendMessage(samples);
    if (m_socket)
        sendText(message);
    qCDebug(KelvrinLogger::transcription, "Sent %zu samples (%zu bytes base64)", samples.size(),
            (samples.size() * 2 + 2) / 3 * 4);
    co_return;
}

void RealtimeTranscriptionService::startReceiving(QWebSocket *socket)
{
    m_receivedCount = 0;
    qCDebug(KelvrinLogger::transcription, "Receive loop started");
    QObject::connect(socket, &QWebSocket::textMessageReceived, this,
                     [this, socket](const QString &text) { handleMessage(socket, text); });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray &data) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(data);
        if (decoder.hasError())
            return; // not UTF-8: dropped
        handleMessage(socket, text);
    });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                     [this, socket](QAbstractSocket::SocketError error) {
                         qCWarning(KelvrinLogger::transcription, "WebSocket error: %s", qPrintable(socket->errorString()));
                         handleReceiveFailure(socket, RealtimeSocketError::userText(error, socket->errorString()));
                     });
    QObject::connect(socket, &QWebSocket::disconnected, this,
                     [this, socket] { handleReceiveFailure(socket, closeDescription(socket)); });
}

void RealtimeTranscriptionService::stopReceiving(QWebSocket *socket)
{
    if (QObject::disconnect(socket, nullptr, this, nullptr))
        qCDebug(KelvrinLogger::transcription, "Receive loop ended (state: %s, msgs: %lld)", qPrintable(m_state.description()),
                qlonglong(m_receivedCount));
}

void RealtimeTranscriptionService::handleMessage(QWebSocket *socket, const QString &text)
{
    // Only the current socket may report; anything else is a leftover of an
    // earlier connection.
    if (socket != m_socket || !(m_state.isConnecting() || m_state.isConnected())) {
        stopReceiving(socket);
        return;
    }
    ++m_receivedCount;
    qCDebug(KelvrinLogger::transcription, "Received message #%lld", qlonglong(m_receivedCount));
    parseEvent(text);
    if (!(m_state.isConnecting() || m_state.isConnected()))
        stopReceiving(socket);
}

void RealtimeTranscriptionService::handleReceiveFailure(QWebSocket *socket, const QString &reason)
{
    if (socket == m_socket && (m_state.isConnecting() || m_state.isConnected()) && !m_intentionalDisconnect) {
        qCWarning(KelvrinLogger::transcription, "WebSocket receive error (after %lld msgs): %s", qlonglong(m_receivedCount),
                  qPrintable(reason));
        setState(RealtimeConnectionState::error(reason));
        notifyState();
    }
    stopReceiving(socket);
}

void RealtimeTranscriptionService::deliverTranscript(const QString &text, const QString &tag, bool mainFamily)
{
    if (!m_onTranscription) {
        if (mainFamily)
            qCWarning(KelvrinLogger::transcription, "onTranscription callback is nil!");
        return;
    }
    if (mainFamily)
        qCDebug(KelvrinLogger::transcription, tag.isEmpty() ? "Calling onTranscription callback with delta"
                                              : "Calling onTranscription callback with completed");
    m_onTranscription(text, tag);
}

void RealtimeTranscriptionService::parseEvent(const QString &text)
{
    qCDebug(KelvrinLogger::transcription, "WS RECV: %s", qPrintable(text.left(300)));
    const std::string utf8 = text.toStdString();
    if (utf8.size() > kMaxEventBytes || !nestingWithin(utf8, kMaxEventDepth)) {
        qCWarning(KelvrinLogger::transcription, "Failed to parse WebSocket message");
        return;
    }
    const json event = json::parse(utf8, nullptr, false);
    if (!event.is_object() || !event.contains("type") || !event["type"].is_string()) {
        qCWarning(KelvrinLogger::transcription, "Failed to parse WebSocket message");
        return;
    }
    const std::string type = event["type"].get<std::string>();
    const QString speaker = QStringLiteral("Speaker");
    const auto sessionDescription = [&event]() -> std::optional<std::string> {
        const auto it = event.find("session");
        if (it == event.end() || !it->is_object())
            return std::nullopt;
        return excerpt(*it);
    };

    if (type == "session.created" || type == "transcription_session.created") {
        m_sessionCreated = true;
        qCDebug(KelvrinLogger::transcription, "Session CREATED: %s", type.c_str());
        // The server's session object may carry a credential: debug only.
        if (const auto session = KelvrinLogger::transcription().isDebugEnabled() ? sessionDescription() : std::nullopt)
            qCDebug(KelvrinLogger::transcription, "Session config: %s", session->c_str());
        Q_EMIT sessionProgress();
    } else if (type == "session.updated" || type == "transcription_session.updated") {
        m_sessionReady = true;
        qCDebug(KelvrinLogger::transcription, "Session UPDATED: %s - config accepted", type.c_str());
        if (const auto session = KelvrinLogger::transcription().isDebugEnabled() ? sessionDescription() : std::nullopt)
            qCDebug(KelvrinLogger::transcription, "Accepted config: %s", session->c_str());
        Q_EMIT sessionProgress();
    } else if (type == "conversation.item.input_audio_transcription.delta") {
        const auto delta = nonEmptyText(event, "delta");
        if (!delta) {
            qCWarning(KelvrinLogger::transcription, "Delta event with empty/missing delta: %s", memberNames(event).c_str());
            return;
        }
        if (m_speechStoppedAtMs) {
            m_lastTTFBMs = monotonicMs() - *m_speechStoppedAtMs;
            qCDebug(KelvrinLogger::transcription, "DELTA (TTFB: %lldms): '%s'", qlonglong(*m_lastTTFBMs), qPrintable(*delta));
            m_speechStoppedAtMs.reset();
        } else {
            qCDebug(KelvrinLogger::transcription, "DELTA: '%s'", qPrintable(*delta));
        }
        deliverTranscript(*delta, QString(), true);
    } else if (type == "conversation.item.input_audio_transcription.completed") {
        const auto transcript = nonEmptyText(event, "transcript");
        if (!transcript) {
            qCWarning(KelvrinLogger::transcription, "Completed event with empty/missing transcript: %s",
                      memberNames(event).c_str());
            return;
        }
        qCDebug(KelvrinLogger::transcription, "COMPLETED: '%s'", qPrintable(*transcript));
        deliverTranscript(*transcript, speaker, true);
    } else if (type == "conversation.item.input_audio_transcription.failed") {
        const auto it = event.find("error");
        if (it != event.end() && it->is_object()) {
            qCWarning(KelvrinLogger::transcription, "Transcription FAILED: [%s] %s",
                      qPrintable(textOr(*it, "code", QStringLiteral("unknown"))),
                      qPrintable(textOr(*it, "message", QStringLiteral("Transcription failed"))));
        }
    } else if (type == "transcription.delta") {
        if (const auto delta = nonEmptyText(event, "delta")) {
            qCDebug(KelvrinLogger::transcription, "Transcription delta (alt): %s", qPrintable(*delta));
            deliverTranscript(*delta, QString(), false);
        }
    } else if (type == "transcription.completed" || type == "transcription") {
        if (const auto transcript = nonEmptyText(event, "transcript")) {
            qCDebug(KelvrinLogger::transcription, "Transcription completed (alt): %s", qPrintable(*transcript));
            deliverTranscript(*transcript, speaker, false);
        }
        if (const auto plain = nonEmptyText(event, "text")) {
            qCDebug(KelvrinLogger::transcription, "Transcription text: %s", qPrintable(*plain));
            deliverTranscript(*plain, speaker, false);
        }
    } else if (type == "response.audio_transcript.delta") {
        if (const auto delta = nonEmptyText(event, "delta")) {
            qCDebug(KelvrinLogger::transcription, "Response transcript delta: %s", qPrintable(*delta));
            deliverTranscript(*delta, QString(), false);
        }
    } else if (type == "response.audio_transcript.done") {
        if (const auto transcript = nonEmptyText(event, "transcript")) {
            qCDebug(KelvrinLogger::transcription, "Response transcript done: %s", qPrintable(*transcript));
            deliverTranscript(*transcript, speaker, false);
        }
    } else if (type == "error") {
        const auto it = event.find("error");
        if (it == event.end() || !it->is_object())
            return;
        const auto message = it->find("message");
        if (message == it->end() || !message->is_string())
            return;
        const QString text = QString::fromStdString(message->get<std::string>());
        qCWarning(KelvrinLogger::transcription, "Realtime API error: %s", qPrintable(text));
        setState(RealtimeConnectionState::error(text));
        notifyState();
    } else if (type == "input_audio_buffer.committed") {
        qCDebug(KelvrinLogger::transcription, "Audio buffer committed [%s] - transcription triggered",
                qPrintable(textOr(event, "item_id", QString())));
    } else if (type == "input_audio_buffer.speech_started") {
        qCDebug(KelvrinLogger::transcription, "Speech detected - VAD triggered at %lldms",
                qlonglong(integerOr(event, "audio_start_ms", 0)));
    } else if (type == "input_audio_buffer.speech_stopped") {
        m_speechStoppedAtMs = monotonicMs();
        qCDebug(KelvrinLogger::transcription, "Speech ended - VAD stopped at %lldms, starting TTFB timer",
                qlonglong(integerOr(event, "audio_end_ms", 0)));
    } else if (type == "input_audio_buffer.cleared") {
        qCDebug(KelvrinLogger::transcription, "Audio buffer cleared");
    } else if (type == "rate_limits.updated") {
        const auto it = event.find("rate_limits");
        if (it != event.end() && it->is_array()) {
            for (const auto &entry : *it) {
                if (!entry.is_object())
                    continue;
                qCDebug(KelvrinLogger::transcription, "Rate limit [%s]: %lld remaining",
                        qPrintable(textOr(entry, "name", QString())), qlonglong(integerOr(entry, "remaining", 0)));
            }
        }
    } else {
        qCDebug(KelvrinLogger::transcription, "Unhandled event: %s - %s", type.c_str(), qPrintable(text.left(500)));
    }
}

qint16 RealtimeTranscriptionService::toPcm16(float sample)
{
    if (!(sample < 1.0f))
        return 32767; // also NaN, which fails every comparison
    const float clamped = sample < -1.0f ? -1.0f : sample;
    return qint16(int(clamped * 32767.0f)); // the conversion truncates toward zero
}

QByteArray RealtimeTranscriptionService::encodePcm16Base64(std::span<const float> samples)
{
    QByteArray pcm(qsizetype(samples.size() * 2), Qt::Uninitialized);
    auto *out = reinterpret_cast<uchar *>(pcm.data());
    for (const float sample : samples) {
        const auto value = quint16(toPcm16(sample));
        *out++ = uchar(value & 0xff);
        *out++ = uchar(value >> 8);
    }
    return pcm.toBase64();
}

QByteArray RealtimeTranscriptionService::makeAppendMessage(std::span<const float> samples)
{
    // Base64 needs no JSON escaping, so the frame is put together directly.
    static const QByteArray head = QByteArrayLiteral("{\"type\":\"input_audio_buffer.append\",\"audio\":\"");
    static const QByteArray tail = QByteArrayLiteral("\"}");
    const QByteArray audio = encodePcm16Base64(samples);
    QByteArray message;
    message.reserve(head.size() + audio.size() + tail.size());
    message.append(head).append(audio).append(tail);
    return message;
}

QByteArray RealtimeTranscriptionService::sessionConfigurationMessage()
{
    nlohmann::ordered_json format;
    format["type"] = "audio/pcm";
    format["rate"] = 24000;
    nlohmann::ordered_json transcription;
    transcription["model"] = "gpt-4o-transcribe";
    transcription["language"] = "en";
    nlohmann::ordered_json turnDetection;
    turnDetection["type"] = "server_vad";
    turnDetection["threshold"] = 0.3;
    turnDetection["prefix_padding_ms"] = 300;
    turnDetection["silence_duration_ms"] = 500;
    nlohmann::ordered_json input;
    input["format"] = format;
    input["transcription"] = transcription;
    input["turn_detection"] = turnDetection;
    nlohmann::ordered_json session;
    session["type"] = "transcription";
    session["audio"]["input"] = input;
    nlohmann::ordered_json message;
    message["type"] = "session.update";
    message["session"] = session;
    return QByteArray::fromStdString(message.dump());
}

std::vector<float> RealtimeTranscriptionService::resample24kTo16k(std::span<const float> samples)
{
    const std::size_t n = samples.size();
    if (n < 2)
        return {};
    const std::size_t outCount = (2 * n) / 3;
    std::vector<float> out(outCount);
    // Output sample i lies at input position 1.5 i: at sample 3i/2 for an even
    // i, half-way between two samples for an odd one. Integer positions stay
    // exact however long the input (a float position loses the half from 2^23
    // on and runs past the input's end from 2^24 on).
    for (std::size_t i = 0; i < outCount; ++i) {
        const std::size_t k = (3 * i) / 2;
        out[i] = (i % 2 != 0 && k + 1 < n) ? 0.5f * samples[k] + 0.5f * samples[k + 1] : samples[k];
    }
    return out;
}
