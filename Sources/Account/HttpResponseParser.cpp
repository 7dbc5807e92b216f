#include "HttpResponseParser.h"

#include <limits>

namespace {

bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QList<QByteArray> listElements(const QByteArray &value)
{
    QList<QByteArray> elements;
    for (const QByteArray &part : value.split(',')) {
        const QByteArray element = part.trimmed();
        if (!element.isEmpty())
            elements.append(element);
    }
    return elements;
}

} // namespace

HttpResponseParser::HttpResponseParser(bool answersHeadRequest)
    : m_answersHeadRequest(answersHeadRequest)
{
}

QByteArray HttpResponseParser::header(QByteArrayView name) const
{
    QByteArray joined;
    for (const auto &[key, value] : m_headers) {
        if (key.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (!joined.isEmpty())
            joined += ", ";
        joined += value;
    }
    return joined;
}

void HttpResponseParser::fail(Failure failure, QString detail)
{
    m_state = State::failed;
    m_failure = failure;
    m_failureDetail = std::move(detail);
    m_input.clear();
    m_inputPos = 0;
    m_scanPos = 0;
}

void HttpResponseParser::feed(QByteArrayView data)
{
    if (m_state == State::complete || m_state == State::failed || data.isEmpty())
        return;
    m_input.append(data);
    bool progressed = true;
    while (progressed && (m_state == State::head || m_state == State::body))
        progressed = m_state == State::head ? parseHead() : parseBody();
    // Drop what has been read, now and then rather than per line.
    if (m_inputPos > 0 && (m_inputPos == m_input.size() || m_inputPos > 64 * 1024)) {
        m_input.remove(0, m_inputPos);
        m_scanPos = std::max<qsizetype>(0, m_scanPos - m_inputPos);
        m_inputPos = 0;
    }
}

void HttpResponseParser::finishInput()
{
    if (m_state == State::body && m_framing == Framing::close) {
        m_state = State::complete;
        return;
    }
    if (m_state == State::head || m_state == State::body) {
        fail(Failure::cut,
             m_headDone ? QStringLiteral("The connection closed before the end of the body.")
                        : QStringLiteral("The connection closed before the end of the response head."));
    }
}

std::optional<QByteArray> HttpResponseParser::takeLine()
{
    // A line that arrives in pieces is scanned once: from where the last scan stopped.
    const qsizetype end = m_input.indexOf('\n', std::max(m_inputPos, m_scanPos));
    if (end < 0) {
        m_scanPos = m_input.size();
        if (m_input.size() - m_inputPos > kMaxLineLength)
            fail(Failure::malformed, QStringLiteral("A line of the response is too long."));
        return std::nullopt;
    }
    qsizetype length = end - m_inputPos;
    if (length > kMaxLineLength) {
        fail(Failure::malformed, QStringLiteral("A line of the response is too long."));
        return std::nullopt;
    }
    const qsizetype consumed = length + 1;
    if (length > 0 && m_input[end - 1] == '\r')
        --length;
    QByteArray line = m_input.mid(m_inputPos, length);
    m_inputPos += consumed;
    return line;
}

std::optional<QByteArray> HttpResponseParser::takeHeadLine(const QString &tooLong)
{
    const qsizetype before = m_inputPos;
    std::optional<QByteArray> line = takeLine();
    if (!line)
        return std::nullopt;
    m_headLength += m_inputPos - before;
    if (m_headLength > kMaxHeadLength) {
        fail(Failure::malformed, tooLong);
        return std::nullopt;
    }
    return line;
}

bool HttpResponseParser::parseHead()
{
    const std::optional<QByteArray> line = takeHeadLine(QStringLiteral("The response head is too long."));
    if (!line)
        return false;
    if (!m_statusLineRead) {
        // "HTTP/1.x SSS reason"
        const QByteArray &status = *line;
        if (status.size() < 12 || !status.startsWith("HTTP/1.") || !isDigit(status[7]) || status[8] != ' '
            || !isDigit(status[9]) || !isDigit(status[10]) || !isDigit(status[11])
            || (status.size() > 12 && status[12] != ' ')) {
            fail(Failure::malformed, QStringLiteral("The response has no valid status line."));
            return false;
        }
        m_status = (status[9] - '0') * 100 + (status[10] - '0') * 10 + (status[11] - '0');
        if (m_status < 100) {
            fail(Failure::malformed, QStringLiteral("The response has no valid status line."));
            return false;
        }
        m_statusLineRead = true;
        return true;
    }
    if (!line->isEmpty())
        return headerLine(*line);

    // The end of the head.
    if (m_status >= 100 && m_status < 200) {
        if (m_status == 101) {
            fail(Failure::malformed, QStringLiteral("The server switched protocols unasked."));
            return false;
        }
        // An interim answer: the final one follows.
        m_statusLineRead = false;
        m_status = 0;
        m_headers.clear();
        return true;
    }
    return chooseFraming();
}

bool HttpResponseParser::headerLine(const QByteArray &line)
{
    if (line.front() == ' ' || line.front() == '\t') {
        // An obsolete folded continuation of the previous header's value.
        if (m_headers.isEmpty()) {
            fail(Failure::malformed, QStringLiteral("The response head is malformed."));
            return false;
        }
        m_headers.last().second += ' ' + line.trimmed();
        return true;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) {
        fail(Failure::malformed, QStringLiteral("The response head is malformed."));
        return false;
    }
    const QByteArray name = line.left(colon);
    for (const char c : name) {
        if (!isTokenChar(c)) {
            fail(Failure::malformed, QStringLiteral("The response head is malformed."));
            return false;
        }
    }
    m_headers.append({name, line.mid(colon + 1).trimmed()});
    return true;
}

bool HttpResponseParser::chooseFraming()
{
    m_headDone = true;
    if (m_answersHeadRequest || m_status == 204 || m_status == 304) {
        m_framing = Framing::none;
        m_state = State::complete;
        return false;
    }
    const QList<QByteArray> codings = listElements(header("Transfer-Encoding"));
    if (!codings.isEmpty()) {
        // We ask for no transfer coding but chunked, and chunked must be last.
        for (const QByteArray &coding : codings) {
            if (coding.compare("chunked", Qt::CaseInsensitive) != 0) {
                fail(Failure::malformed, QStringLiteral("The response uses a transfer coding that was not asked for."));
                return false;
            }
        }
        if (codings.size() != 1) {
            fail(Failure::malformed, QStringLiteral("The response is chunked more than once."));
            return false;
        }
        // A Content-Length beside it is ignored.
        m_framing = Framing::chunked;
        m_chunkStep = ChunkStep::size;
        m_state = State::body;
        return true;
    }
    bool hasLength = false;
    for (const auto &[key, value] : m_headers) {
        if (key.compare("Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        hasLength = true;
        for (const QByteArray &element : value.split(',')) {
            const QByteArray digits = element.trimmed();
            bool ok = !digits.isEmpty() && digits.size() <= 18;
            for (const char c : digits)
                ok = ok && isDigit(c);
            const qint64 length = ok ? digits.toLongLong(&ok) : -1;
            if (!ok || (m_contentLength && *m_contentLength != length)) {
                fail(Failure::malformed, QStringLiteral("The response's Content-Length is invalid."));
                return false;
            }
            m_contentLength = length;
        }
    }
    if (hasLength && !m_contentLength) {
        fail(Failure::malformed, QStringLiteral("The response's Content-Length is invalid."));
        return false;
    }
    if (m_contentLength) {
        m_framing = Framing::length;
        m_remaining = *m_contentLength;
        m_state = m_remaining == 0 ? State::complete : State::body;
        return m_state == State::body;
    }
    m_framing = Framing::close;
    m_state = State::body;
    return true;
}

bool HttpResponseParser::parseBody()
{
    switch (m_framing) {
    case Framing::chunked:
        return parseChunked();
    case Framing::length: {
        const qint64 take = std::min<qint64>(m_remaining, m_input.size() - m_inputPos);
        if (take <= 0)
            return false;
        m_body.append(QByteArrayView(m_input).sliced(m_inputPos, take));
        m_inputPos += take;
        m_remaining -= take;
        if (m_remaining == 0) {
            // Anything after the announced length is not part of this answer.
            m_state = State::complete;
            m_inputPos = m_input.size();
        }
        return false;
    }
    case Framing::close:
        m_body.append(QByteArrayView(m_input).sliced(m_inputPos));
        m_inputPos = m_input.size();
        return false;
    case Framing::none:
        break;
    }
    return false;
}

bool HttpResponseParser::parseChunked()
{
    switch (m_chunkStep) {
    case ChunkStep::size: {
        const std::optional<QByteArray> line = takeLine();
        if (!line)
            return false;
        // "<hex size>[;extensions]"; extensions are ignored.
        qsizetype end = line->indexOf(';');
        const QByteArray digits = (end < 0 ? *line : line->left(end)).trimmed();
        if (digits.isEmpty()) {
            fail(Failure::malformed, QStringLiteral("A chunk of the body has no valid size."));
            return false;
        }
        qint64 size = 0;
        for (const char c : digits) {
            const int value = hexValue(c);
            if (value < 0 || size > (std::numeric_limits<qint64>::max() >> 4)) {
                fail(Failure::malformed, QStringLiteral("A chunk of the body has no valid size."));
                return false;
            }
            size = size * 16 + value;
        }
        if (size == 0) {
            m_chunkStep = ChunkStep::trailers;
            m_headLength = 0;
        } else {
            m_remaining = size;
            m_chunkStep = ChunkStep::data;
        }
        return true;
    }
    case ChunkStep::data: {
        const qint64 take = std::min<qint64>(m_remaining, m_input.size() - m_inputPos);
        if (take <= 0)
            return false;
        m_body.append(QByteArrayView(m_input).sliced(m_inputPos, take));
        m_inputPos += take;
        m_remaining -= take;
        if (m_remaining == 0)
            m_chunkStep = ChunkStep::dataEnd;
        return true;
    }
    case ChunkStep::dataEnd: {
        const std::optional<QByteArray> line = takeLine();
        if (!line)
            return false;
        if (!line->isEmpty()) {
            fail(Failure::malformed, QStringLiteral("A chunk of the body is longer than its size."));
            return false;
        }
        m_chunkStep = ChunkStep::size;
        return true;
    }
    case ChunkStep::trailers: {
        const std::optional<QByteArray> line = takeHeadLine(QStringLiteral("The body's trailers are too long."));
        if (!line)
            return false;
        if (line->isEmpty()) {
            // The last chunk and its trailers: the body is whole.
            m_state = State::complete;
            m_inputPos = m_input.size();
            return false;
        }
        return true; // trailers carry nothing we use
    }
    }
    return false;
}
