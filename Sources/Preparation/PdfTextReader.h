#pragma once

#include <QByteArray>
#include <QString>

// The text layer of a PDF document, read by the PDF module (PdfPageReader).
class PdfTextReader
{
public:
    PdfTextReader() = delete;

    struct Result
    {
        enum class Kind {
            // The pages carry text.
            text,
            // The document opens and has pages, but their text is only white
            // space: most likely a scanned image.
            noText,
            // Not a PDF, damaged, password-protected or encrypted without text.
            unreadable,
            // The PDF reader itself is missing or broken; `error` says so.
            readerUnavailable,
        };
        Kind kind = Kind::unreadable;
        // The pages' text joined by line feeds (also for noText: what was found).
        QString text;
        int pageCount = 0;
        // For readerUnavailable: the message for the user.
        QString error;
    };

    static Result read(const QByteArray &pdf);
    static bool looksLikePdf(const QByteArray &bytes);
    // "Couldn't read the PDF: <reason>."
    static QString unavailableText(const QString &reason);
};
