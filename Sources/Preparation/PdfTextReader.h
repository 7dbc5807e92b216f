#pragma once

#include "ReadBudget.h"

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
            // Not a PDF, damaged, password-protected, encrypted without text,
            // or a page that does not open; `error` says which.
            unreadable,
            // The PDF reader itself is missing or broken; `error` says so.
            readerUnavailable,
            // Reading stopped at a limit of the budget (`stop` says which) or was cancelled.
            stopped,
        };
        Kind kind = Kind::unreadable;
        // The pages' text joined by line feeds (also for noText: what was found).
        QString text;
        int pageCount = 0;
        // The bytes open as a PDF, whatever came after (a password, a page
        // that does not open).
        bool opened = false;
        // For unreadable, readerUnavailable and stopped: the message for the
        // user (empty when cancelled).
        QString error;
        ReadBudget::Stop stop = ReadBudget::Stop::none;
    };

    static Result read(const QByteArray &pdf, const ReadBudget &budget = ReadBudget());
    static bool looksLikePdf(const QByteArray &bytes);
    // "Couldn't read the PDF: <reason>."
    static QString unavailableText(const QString &reason);
    // Why a PDF is unreadable, for the user.
    static QString damagedText();
    static QString passwordText();
    static QString encryptedText();
    static QString noPagesText();
    // `page` counts from 1.
    static QString damagedPageText(int page);
    static QString tooManyAnnotationsText(int page);
};
