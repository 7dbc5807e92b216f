#pragma once

#include "ReadBudget.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// Turns a picked file or downloaded bytes into plain text.
class DocumentTextImport
{
public:
    DocumentTextImport() = delete;

    // Files larger than this are not read at all.
    static constexpr qint64 maxFileBytes = 50 * 1024 * 1024;

    enum class Kind {
        pdf,
        docx,
        rtf,
        html,
        // A page saved as one file (MHTML).
        webArchive,
        unknown,
    };

    struct FileText
    {
        // The text as read; none when the file is unreadable.
        std::optional<QString> text;
        // A PDF that opens, has pages and carries no text (a scan).
        bool isScannedPdf = false;
        // Read as a web page (HTML, or a page saved as one file).
        bool isWebPage = false;
        // A document that could not be read because the PDF reader itself is
        // missing or broken, or because reading passed a limit of its budget:
        // the message for the user. Empty otherwise (also when cancelled).
        QString readerError;
    };

    // By the name's extension (lowercased): pdf, docx, rtf, txt (strict
    // UTF-8, or UTF-16 with its byte-order mark), html, htm and xhtml, mhtml
    // and mht (the page a browser saved as one file); any other is sniffed by its
    // first bytes, and read as text when nothing matches or the matching
    // reader fails. Only regular files up to maxFileBytes are read. Every
    // format stops at the budget's limits (text past its cap is never
    // returned in part), the text must suit an editor (EditorTextShape), and
    // `readerError` then says which limit it passed; it also says when the
    // file is too large, not text, or of a format that is not read.
    static FileText readFileContents(const QString &path, const ReadBudget &budget = ReadBudget());
    // A file's bytes read as readFileContents reads them, by the extension of
    // `fileName` or by sniffing, within the budget's limits but without the
    // editors' limits on lines and paragraphs: for text that never goes
    // into an editor (the knowledge base).
    static FileText readBytes(const QByteArray &bytes, const QString &fileName, const ReadBudget &budget);

    // Downloaded bytes, by content type (compared ignoring case) and the
    // extension of the address's path; other text/ types are read in the
    // charset the content type names, else as UTF-8, and undeclared types
    // are sniffed as files are. PDF text may be empty. When a PDF
    // cannot be read because the PDF reader is unavailable, or a document
    // passes a limit of the budget, `readerError` gets the message for the user.
    static std::optional<QString> readDataContents(const QByteArray &bytes, const QUrl &url,
                                                   const QString &contentType, QString *readerError = nullptr,
                                                   const ReadBudget &budget = ReadBudget());

    // The kind the first bytes show.
    static Kind sniff(const QByteArray &bytes);
    // The charset parameter of a content type; empty when none.
    static QByteArray charsetOf(const QString &contentType);
};
