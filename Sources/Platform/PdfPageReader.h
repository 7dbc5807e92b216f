#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// The text of a PDF document's pages. The reader lives in the kelvrin-pdf
// module (poppler and its image and crypto libraries), loaded the first time a
// PDF is read.
class PdfPageReader
{
public:
    // How far one read may go. The pages and the text are checked between
    // pages; shouldStop also while a page's text is found.
    struct Limits
    {
        int maxPages = 1000;
        // Characters of text over all pages.
        qsizetype maxTextChars = 4 * 1000 * 1000;
        // Asked often; true stops the read (cancelled, or out of time).
        std::function<bool()> shouldStop;
    };

    enum class Stop {
        none,
        // shouldStop said so.
        stopped,
        tooManyPages,
        tooMuchText,
        // A page that the document lists could not be read: the rest would
        // be only part of the document.
        damagedPage,
        // A page lists more annotations than the reader opens a page with.
        tooManyAnnotations,
    };

    // Poppler refuses to open a page that lists more annotations (links,
    // comments, form fields) than this, taking it for a damaged file.
    static constexpr int maxAnnotationsPerPage = 10000;

    struct Document
    {
        // The bytes open as a PDF.
        bool opened = false;
        // It needs a password to open.
        bool locked = false;
        bool encrypted = false;
        // One entry per page, empty for a page without text: its lines in
        // reading order, each column of a page set in columns whole.
        QStringList pages;
        // Why reading ended early; the pages are then incomplete.
        Stop stop = Stop::none;
        // For damagedPage and tooManyAnnotations: the page (from 0).
        int stopPage = -1;
    };

    virtual ~PdfPageReader() = default;
    // Safe from any thread.
    virtual Document read(const QByteArray &pdf, const Limits &limits) const = 0;

    // The module's reader, loaded on first use. Null when the module is
    // missing or broken; `error` then says why, completing "…: ".
    static const PdfPageReader *shared(QString *error);

    // The module's entry point: returns its reader, which lives as long as the process.
    using EntryPoint = const PdfPageReader *(*)();
    static constexpr const char *moduleName = "kelvrin-pdf";
    static constexpr const char *entryPointName = "kelvrinPdfPageReaderV3";
};
