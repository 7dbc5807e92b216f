#pragma once

#include <QDeadlineTimer>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>

// How far reading one outside document may go: a deadline, a cap on pages and
// on extracted text, and a stop flag that another thread may raise. Copies
// share the flag, so the thread that started a read can stop it while a
// worker thread reads. The text cap is the limit of every way text comes into
// an editor (files, pages, pastes); EditorTextShape adds the limits on lines
// and unbroken runs that keep such text quick to lay out. The knowledge base
// never shows its documents in an editor and takes a cap of its own.
class ReadBudget
{
public:
    enum class Stop {
        none,
        // Stopped on purpose (a newer import, the sheet closed): no message.
        cancelled,
        timedOut,
        tooManyPages,
        tooMuchText,
        // An element with more attributes than MarkupAttributeLimit allows.
        tooManyAttributes,
        // Markup nested deeper than reading it affords (HtmlTextReader,
        // RtfTextReader).
        tooDeeplyNested,
        // A page of more tags than its parser reads in time (HtmlTextReader).
        tooManyTags,
        // A paragraph, or a run without a break opportunity, longer than an
        // editor lays out quickly (EditorTextShape).
        lineTooLong,
        wordTooLong,
        // More lines than an editor sets quickly (EditorTextShape).
        tooManyLines,
        // Bytes that are not text in UTF-8 or UTF-16 (and no other format that is read).
        notUtf8Text,
        // A format that is not read at all (a picture, an archive...).
        unsupportedFormat,
        // A file larger than the reader takes.
        fileTooLarge,
        // A compressed part that inflates past its cap.
        inflatesTooFar,
        // A part embedded in a Word document in a format that is not read.
        unreadableEmbeddedPart,
    };

    static constexpr std::chrono::milliseconds defaultTimeout{10000};
    // What a page costs besides its text (its text is bounded by the text
    // cap, every read by the deadline): Prep/PdfPagesInReader, pages of one
    // line read by the import in the reader process, crosses the goal of 3 s
    // at 6,000 pages on the 8-core development VM under load (load 18 to 24:
    // 5,000 pages 2.3-2.4 s, 6,000 3.0 s, 7,000 3.7 s); a PDF of more pages is
    // refused before any page is read.
    static constexpr int defaultMaxPages = 6000;
    // Where the total length's cost crosses its goal, measured on the 8-core
    // development VM under load, for the costliest text the editors' other
    // limits admit (paragraphs of words of 300,000 characters) and a report
    // (paragraphs of 800): Prep/EditorCostKeystroke, mean of 20, 8,000,000
    // characters 64–116 ms, middle of eleven sweeps 93 ms (load 6 to 11),
    // 10,000,000 521–727 ms (load 9 to 11); Prep/EditorCostSheetSet, as an
    // import hands the text to the sheet (shape check, set, read back), first
    // set in a fresh process, 8,000,000 546–1,103 ms, middle 892 ms (load 10),
    // 7,000,000 560–692 ms; Prep/EditorCostSet (the editor alone) 10,000,000
    // 1.4–1.6 s. The rest stays further under its goal at 8,000,000: the read
    // in kelvrin-reader (Prep/ReaderProcessLongReport) 750 ms text, 751 ms
    // DOCX, 1,437 ms HTML (load 8, 3 s at about 12,000,000), the whole import
    // into the sheet (Prep/LongTextIntoSheet) 2.0–2.7 s, the shape check
    // (Prep/EditorShapeCheck) 140 ms. A report's paragraphs cost far less
    // (keystroke 12 ms, set 600–690 ms at 8,000,000). Lighter loads, nearer
    // a user's machine, sit below these figures.
    static constexpr qsizetype defaultMaxTextChars = 8 * 1000 * 1000;

    // The default limits; the deadline runs from now.
    ReadBudget();
    ReadBudget(std::chrono::milliseconds timeout, int maxPages, qsizetype maxTextChars);

    void cancel() const;
    bool isCancelled() const;
    bool hasExpired() const;
    // Cancelled or past the deadline.
    bool shouldStop() const;
    // cancelled, timedOut or none, as things stand.
    Stop stopReason() const;

    int maxPages() const { return m_maxPages; }
    qsizetype maxTextChars() const { return m_maxTextChars; }
    std::chrono::milliseconds remaining() const;

    // The line for the user when a read stops at a limit; empty for none and cancelled.
    static QString failureText(Stop stop, int maxPages, qsizetype maxTextChars);
    QString failureText(Stop stop) const { return failureText(stop, m_maxPages, m_maxTextChars); }
    // A failure line about "the document" (or "the PDF") said about the named one instead:
    // "Couldn't read ‘Plan’: …".
    static QString naming(const QString &failure, const QString &title);
    // A failure line about "the document" said with another lead: "Couldn't
    // read the document: it has …" led by "Couldn't paste the text:".
    static QString ledBy(const QString &failure, const QString &lead);
    // The line for a paste or a drop into an editor that passes a limit
    // (tooMuchText, lineTooLong, wordTooLong, tooManyLines): "Couldn't paste the text: …".
    QString pasteFailureText(Stop stop) const;
    // The same for the e-mail body that "From Email" takes from the clipboard.
    QString emailFailureText(Stop stop) const;

private:
    std::shared_ptr<std::atomic_bool> m_cancelled;
    QDeadlineTimer m_deadline;
    int m_maxPages;
    qsizetype m_maxTextChars;
};
