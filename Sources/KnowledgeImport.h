#pragma once

#include "DocumentTextImport.h"
#include "ReadBudget.h"

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>

class KnowledgeService;

// Adds one of the user's own files to the knowledge base that advice draws
// on: a PDF's text layer, or any other file as UTF-8 text. The file is read
// in a reader process within a read budget (DocumentReadJob), so a slow
// document never holds the main thread; `finished` then carries the line the
// advice text shows (success, or why nothing was added). Knowledge files never
// go into an editor, so they are bounded by what reading costs (size, pages,
// deadline and a text cap far above any report or manual), not by the
// editors' limits. The document is stored, and the knowledge file written,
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
    // A book of a few thousand pages; each document is kept in memory.
    static constexpr qsizetype maximumTextChars = 5 * 1000 * 1000;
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
    static QString noTextText(const QString &title);
    static QString tooLargeText(const QString &title);
    static QString notSavedText(const QString &title);

Q_SIGNALS:
    void finished(const QString &message);

private:
    void store(const QString &path, const DocumentTextImport::FileText &read);

    KnowledgeService &m_knowledge;
    std::function<ReadBudget()> m_readBudget;
    // One thread, so additions are saved in order.
    QThreadPool m_saving;
};
