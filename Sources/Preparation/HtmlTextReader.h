#pragma once

#include <QByteArray>
#include <QString>

// The visible text of an HTML page. The bytes are decoded with the charset
// the server declared, else the page's byte-order mark or <meta> charset,
// else as UTF-8 (an unknown charset also falls back to UTF-8); the page is
// read by a text document that loads no resources. Needs a QGuiApplication.
class HtmlTextReader
{
public:
    HtmlTextReader() = delete;

    static QString read(const QByteArray &html, const QByteArray &declaredCharset = {});
    // The page's text before markup is read (exposed for tests).
    static QString decode(const QByteArray &html, const QByteArray &declaredCharset = {});
    // The charset a <meta> element in the first bytes names; empty when none.
    static QByteArray metaCharset(const QByteArray &html);
    static bool looksLikeHtml(const QByteArray &bytes);
};
