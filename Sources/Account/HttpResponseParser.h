#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>
#include <utility>

// Reads an HTTP/1.1 response as its bytes arrive: the status line, the
// headers, then the body in whichever framing the head announces (chunked,
// Content-Length, or up to the connection's close). It knows for certain
// whether the body ended where its framing says: a chunked body without its
// last chunk, or fewer bytes than its Content-Length, is cut, whatever came
// before. Interim 1xx answers are skipped. No I/O of its own.
class HttpResponseParser
{
public:
    enum class State { head, body, complete, failed };
    enum class Failure { none, malformed, cut };
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // The answer to a HEAD request has no body, whatever its head says.
    explicit HttpResponseParser(bool answersHeadRequest = false);

    // Takes the next bytes read from the connection.
    void feed(QByteArrayView data);
    // The connection closed: a body that runs to the close is complete now;
    // any other unfinished answer is cut.
    void finishInput();

    State state() const { return m_state; }
    Failure failure() const { return m_failure; }
    // Why the answer failed, in words for the log.
    const QString &failureDetail() const { return m_failureDetail; }
    bool hasHead() const { return m_headDone; }

    int status() const { return m_status; }
    const Headers &headers() const { return m_headers; }
    // The named header's values joined by ", " (names compare without case);
    // empty when absent.
    QByteArray header(QByteArrayView name) const;
    // The length the head announced, when the body is framed by one.
    std::optional<qint64> contentLength() const { return m_contentLength; }
    bool isChunked() const { return m_framing == Framing::chunked; }

    // Body bytes decoded so far and not yet taken.
    qint64 bodyBytesAvailable() const { return m_body.size(); }
    QByteArray takeBody() { return std::exchange(m_body, {}); }

    // A line of the head or a chunk-size line longer than this is malformed.
    static constexpr qsizetype kMaxLineLength = 16 * 1024;
    // The whole head (status line and headers, or a chunked body's trailers).
    static constexpr qsizetype kMaxHeadLength = 256 * 1024;

private:
    enum class Framing { none, chunked, length, close };
    enum class ChunkStep { size, data, dataEnd, trailers };

    bool parseHead();
    bool parseBody();
    bool parseChunked();
    // The next line without its line end (LF or CR LF), or none yet.
    std::optional<QByteArray> takeLine();
    // A line of the head or the trailers, counted against their shared limit;
    // none yet, or none after failing with `tooLong`.
    std::optional<QByteArray> takeHeadLine(const QString &tooLong);
    bool headerLine(const QByteArray &line);
    bool chooseFraming();
    void fail(Failure failure, QString detail);

    bool m_answersHeadRequest;
    State m_state = State::head;
    Failure m_failure = Failure::none;
    QString m_failureDetail;
    QByteArray m_input;
    qsizetype m_inputPos = 0;
    // The input from m_inputPos up to here holds no line feed.
    qsizetype m_scanPos = 0;
    qsizetype m_headLength = 0;
    bool m_statusLineRead = false;
    bool m_headDone = false;
    int m_status = 0;
    Headers m_headers;
    Framing m_framing = Framing::none;
    std::optional<qint64> m_contentLength;
    qint64 m_remaining = 0;
    ChunkStep m_chunkStep = ChunkStep::size;
    QByteArray m_body;
};
