#pragma once

#include <QByteArray>

#include <optional>

// The page held in a web archive (MHTML, as "Save as single file" and Word's
// embedded parts write it): a MIME message that is the page itself or
// holds it as its first text/html part, in base64, quoted-printable or as is.
// Only the page is taken; the pictures and styles beside it are not text.
class MimeHtmlPart
{
public:
    MimeHtmlPart() = delete;

    struct Page
    {
        QByteArray html;
        // The charset its Content-Type names; empty when none.
        QByteArray charset;
    };

    // None when the message holds no page.
    static std::optional<Page> of(const QByteArray &message);
    // Whether the bytes begin as a saved page does: a MIME header block (a
    // browser writes "From", "Subject" and "MIME-Version" lines) whose
    // content type is "multipart/related" or a page.
    static bool looksLikeWebArchive(const QByteArray &bytes);
};
