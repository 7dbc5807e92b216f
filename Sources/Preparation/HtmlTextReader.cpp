#include "HtmlTextReader.h"

#include "ResourceFreeTextDocument.h"
#include "TextCodecs.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace {

// Browsers look for the charset within the first kilobytes only.
constexpr qsizetype kPrescanBytes = 4096;

QString decodeUtf8Lenient(const QByteArray &bytes)
{
    return QStringDecoder(QStringDecoder::Utf8).decode(bytes);
}

} // namespace

QByteArray HtmlTextReader::metaCharset(const QByteArray &html)
{
    static const QRegularExpression meta(
        QStringLiteral("<meta[^>]*?charset\\s*=\\s*[\"']?\\s*([A-Za-z0-9._:\\-]+)"),
        QRegularExpression::CaseInsensitiveOption);
    const QString head = QString::fromLatin1(html.left(kPrescanBytes));
    const QRegularExpressionMatch match = meta.match(head);
    return match.hasMatch() ? match.captured(1).toLatin1() : QByteArray();
}

QString HtmlTextReader::decode(const QByteArray &html, const QByteArray &declaredCharset)
{
    if (!declaredCharset.trimmed().isEmpty()) {
        if (const auto text = TextCodecs::decode(html, declaredCharset))
            return *text;
        return decodeUtf8Lenient(html);
    }
    // Byte-order marks: UTF-8, then the UTF-16 pair.
    if (html.startsWith("\xEF\xBB\xBF"))
        return decodeUtf8Lenient(html.mid(3));
    if (html.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE).decode(html.mid(2));
    if (html.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE).decode(html.mid(2));
    const QByteArray named = metaCharset(html);
    if (!named.isEmpty()) {
        // A page saved as UTF-8 cannot really be UTF-16 whatever its meta says.
        const QByteArray lower = named.toLower();
        if (!lower.startsWith("utf-16")) {
            if (const auto text = TextCodecs::decode(html, named))
                return *text;
        }
    }
    return decodeUtf8Lenient(html);
}

QString HtmlTextReader::read(const QByteArray &html, const QByteArray &declaredCharset)
{
    ResourceFreeTextDocument document;
    document.setHtml(decode(html, declaredCharset));
    return document.toPlainText();
}

bool HtmlTextReader::looksLikeHtml(const QByteArray &bytes)
{
    const QByteArray head = bytes.left(1024).toLower();
    qsizetype i = head.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (i < head.size() && QByteArrayView(" \t\r\n").contains(head.at(i)))
        ++i;
    const QByteArray start = head.mid(i);
    return start.startsWith("<!doctype html") || start.startsWith("<html") || head.contains("<html")
        || head.contains("<body") || head.contains("<head");
}
