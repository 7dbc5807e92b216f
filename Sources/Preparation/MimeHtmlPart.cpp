#include "MimeHtmlPart.h"

#include <QByteArrayView>
#include <QHash>

namespace {

// Multipart messages inside multipart messages, as deep as archives go.
constexpr int kMaxNesting = 4;

struct Entity
{
    QHash<QByteArray, QByteArray> headers;
    QByteArrayView body;
};

// Headers (names lowercased, folded lines joined) up to the first empty line.
Entity entityOf(QByteArrayView message)
{
    Entity entity;
    QByteArray name;
    qsizetype at = 0;
    while (at < message.size()) {
        qsizetype end = message.indexOf('\n', at);
        const qsizetype next = end < 0 ? message.size() : end + 1;
        if (end < 0)
            end = message.size();
        QByteArrayView line = message.sliced(at, end - at);
        if (line.endsWith('\r'))
            line.chop(1);
        at = next;
        if (line.isEmpty())
            break;
        if ((line.front() == ' ' || line.front() == '\t') && !name.isEmpty()) {
            entity.headers[name] += ' ' + line.trimmed().toByteArray();
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            name.clear();
            continue;
        }
        name = line.first(colon).trimmed().toByteArray().toLower();
        entity.headers.insert(name, line.sliced(colon + 1).trimmed().toByteArray());
    }
    entity.body = message.sliced(at);
    return entity;
}

// A parameter of a header value ("text/html; charset=utf-8").
QByteArray parameter(const QByteArray &value, QByteArrayView name)
{
    for (const QByteArray &part : value.split(';')) {
        const qsizetype equals = part.indexOf('=');
        if (equals < 0 || part.left(equals).trimmed().toLower() != name)
            continue;
        QByteArray found = part.mid(equals + 1).trimmed();
        if (found.size() >= 2 && found.startsWith('"') && found.endsWith('"'))
            found = found.mid(1, found.size() - 2);
        return found;
    }
    return {};
}

QByteArray mediaType(const QByteArray &value)
{
    const qsizetype semicolon = value.indexOf(';');
    return (semicolon < 0 ? value : value.left(semicolon)).trimmed().toLower();
}

QByteArray decodeQuotedPrintable(QByteArrayView encoded)
{
    QByteArray decoded;
    decoded.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char c = encoded.at(i);
        if (c != '=') {
            decoded.append(c);
            continue;
        }
        // A soft line break joins the lines.
        if (i + 1 < encoded.size() && encoded.at(i + 1) == '\n') {
            i += 1;
            continue;
        }
        if (i + 2 < encoded.size() && encoded.at(i + 1) == '\r' && encoded.at(i + 2) == '\n') {
            i += 2;
            continue;
        }
        const QByteArray hex = i + 2 < encoded.size() ? encoded.sliced(i + 1, 2).toByteArray() : QByteArray();
        bool ok = false;
        const int value = hex.toInt(&ok, 16);
        if (ok && hex.size() == 2) {
            decoded.append(char(value));
            i += 2;
        } else {
            decoded.append(c);
        }
    }
    return decoded;
}

QByteArray decodedBody(const Entity &entity)
{
    const QByteArray encoding = entity.headers.value("content-transfer-encoding").trimmed().toLower();
    if (encoding == "base64")
        return QByteArray::fromBase64(entity.body.toByteArray());
    if (encoding == "quoted-printable")
        return decodeQuotedPrintable(entity.body);
    return entity.body.toByteArray();
}

std::optional<MimeHtmlPart::Page> pageIn(QByteArrayView message, int nesting)
{
    const Entity entity = entityOf(message);
    const QByteArray contentType = entity.headers.value("content-type", "text/plain");
    const QByteArray type = mediaType(contentType);
    if (type == "text/html" || type == "application/xhtml+xml")
        return MimeHtmlPart::Page{decodedBody(entity), parameter(contentType, "charset")};
    if (!type.startsWith("multipart/") || nesting >= kMaxNesting)
        return std::nullopt;
    const QByteArray boundary = parameter(contentType, "boundary");
    if (boundary.isEmpty())
        return std::nullopt;
    // Each part runs from the line after a delimiter to the line end before
    // the next one; the closing delimiter ends with "--".
    const QByteArray delimiter = "--" + boundary;
    const QByteArrayView body = entity.body;
    qsizetype at = body.startsWith(delimiter) ? 0 : body.indexOf("\n" + delimiter);
    while (at >= 0) {
        const qsizetype lineStart = body.at(at) == '\n' ? at + 1 : at;
        const qsizetype afterDelimiter = lineStart + delimiter.size();
        if (body.sliced(afterDelimiter).startsWith("--"))
            break;
        const qsizetype partStart = body.indexOf('\n', afterDelimiter);
        if (partStart < 0)
            break;
        qsizetype next = body.indexOf("\n" + delimiter, partStart);
        qsizetype partEnd = next < 0 ? body.size() : next;
        if (partEnd > partStart && body.at(partEnd - 1) == '\r')
            --partEnd;
        if (const auto page = pageIn(body.sliced(partStart + 1, std::max<qsizetype>(partEnd - partStart - 1, 0)),
                                     nesting + 1))
            return page;
        at = next;
    }
    return std::nullopt;
}

} // namespace

std::optional<MimeHtmlPart::Page> MimeHtmlPart::of(const QByteArray &message)
{
    return pageIn(message, 0);
}

bool MimeHtmlPart::looksLikeWebArchive(const QByteArray &bytes)
{
    // The header block of a saved page is a few hundred bytes.
    const QByteArrayView head = QByteArrayView(bytes).first(std::min<qsizetype>(bytes.size(), 8192));
    const qsizetype firstColon = head.indexOf(':');
    const qsizetype firstLineEnd = head.indexOf('\n');
    if (firstColon <= 0 || (firstLineEnd >= 0 && firstColon > firstLineEnd))
        return false;
    for (qsizetype i = 0; i < firstColon; ++i) {
        const char c = head.at(i);
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    }
    // The headers must end within what was looked at.
    if (head.indexOf("\n\n") < 0 && head.indexOf("\r\n\r\n") < 0)
        return false;
    const Entity entity = entityOf(head);
    if (!entity.headers.contains("mime-version"))
        return false;
    const QByteArray type = mediaType(entity.headers.value("content-type"));
    return type == "multipart/related" || type == "text/html" || type == "message/rfc822";
}
