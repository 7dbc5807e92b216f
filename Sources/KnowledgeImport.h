#pragma once

#include "DocumentTextImport.h"
#include "ReadBudget.h"

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <chrono>
#include <functional>

class KnowledgeService;

// Adds one of the user's own files to the knowledge base that advice draws
// on, read as the job-description import reads it and through the same
// readers (DocumentTextImport::readBytes): PDF, DOCX, RTF, web pages (HTML
// and pages saved as one file) and text. The file is read in a reader
// process within a read budget (DocumentReadJob), so a slow document never
// holds the main thread; `finished` then carries the line the advice text
// shows (success, or why nothing was added). Knowledge files never go into an
// editor, so they are bounded by what they cost, not by the editors' limits:
// the file's size, the read's deadline and memory (not a count of pages),
// and the text that every lookup searches. The document is stored, and the knowledge file written,
// on a thread of its own, one addition after another in the order the reads
// end. Imports run side by side, each reporting when its own read ends and
// its document is saved. Main thread only.
class KnowledgeImport : public QObject
{
    Q_OBJECT

public:
    explicit KnowledgeImport(KnowledgeService &knowledge, QObject *parent = nullptr);
    // Waits for the additions still being saved: none is lost.
    ~KnowledgeImport() override;

    static constexpr qint64 maximumFileSize = 20 * 1024 * 1024;
    // Every advice request searches the whole text of every document (on a
    // worker, before the request is sent): Knowledge/UserLookup, one
    // document and a 4,000-character transcript as the query, takes 143–173 ms
    // at 1,000,000 characters, 668–772 ms at 5,000,000 and 1.4–1.6 s at
    // 10,000,000 on the 8-core development VM under load, against a goal of
    // 1 s added to an answer. A book of about 2,000 pages of prose.
    static constexpr qsizetype maximumTextChars = 5 * 1000 * 1000;
    // A book is read page by page, with no count of pages, until this
    // deadline: Knowledge/ReadBook reads 1,000 pages (2.9 million characters)
    // in 3.5–4.8 s in the reader process under load, 1,700 pages (4.9 million,
    // about as much text as is taken) in 5.5 s; the deadline, with room for a
    // slower machine, and the reader's memory limit bound what a read costs.
    static constexpr std::chrono::milliseconds readTimeout{30000};
    // The budget of a read when the tests set none.
    static ReadBudget defaultReadBudget();

    void importFile(const QString &path);

    // The budget of each read; by default ReadBudget's. Tests shorten it.
    void setReadBudget(std::function<ReadBudget()> budget) { m_readBudget = std::move(budget); }

    // What the reader process reads: the text, or the message for the user in `readerError`.
    static DocumentTextImport::FileText readFile(const QString &path, const ReadBudget &budget);

    // The document's title: the file name without its last extension.
    static QString titleFor(const QString &path);
    static QString addedText(const QString &title);
    // A file that yields no text: a PDF without a text layer, a blank file.
    static QString noTextText(const QString &title);
    static QString tooLargeText(const QString &title);
    static QString notSavedText(const QString &title);
    // A file of a kind no reader reads (a picture, an archive).
    static QString notReadText(const QString &title);

Q_SIGNALS:
    // `added`: the document is in the knowledge base; otherwise the message
    // says why not.
    void finished(const QString &message, bool added);

private:
    void store(const QString &path, const DocumentTextImport::FileText &read);

    KnowledgeService &m_knowledge;
    std::function<ReadBudget()> m_readBudget;
    // One thread, so additions are saved in order.
    QThreadPool m_saving;
};
