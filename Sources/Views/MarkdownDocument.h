#pragma once

#include "MarkdownStyle.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>

class QTextDocument;

// Renders model Markdown (CommonMark with the GitHub extensions) into a
// QTextDocument, safely: raw HTML shows as written, as plain text (its tags
// are words: "Optional<User>", "a<b and c>d"), only http(s) links stay links,
// images show their alt text and nothing is ever loaded.
//
// Updates are incremental for streaming: the text is parsed whole each time,
// and of the document's pieces (its top-level blocks, and each item of a
// top-level list) those that render as before stay untouched in the
// QTextDocument (no re-layout, the reader's scroll position holds); only the
// first changed piece and everything after it is replaced, so a long list
// that grows writes only the item the stream is in.
// A later line may change earlier blocks (a setext underline, a table's
// delimiter row, an opening fence, a link definition): they are then
// replaced too, so the result always equals a full render of the same text.
class MarkdownDocument
{
public:
    MarkdownDocument(QTextDocument *document, MarkdownStyle style);
    ~MarkdownDocument();
    MarkdownDocument(const MarkdownDocument &) = delete;
    MarkdownDocument &operator=(const MarkdownDocument &) = delete;

    void setMarkdown(const QString &markdown);
    QString markdown() const { return m_markdown; }
    const MarkdownStyle &style() const { return m_style; }

    // How many pieces (top-level blocks, items of top-level lists) the last
    // update kept as they were.
    int keptBlockCount() const { return m_keptBlocks; }

    // A whole render into an empty document (what the increments must equal).
    static void render(QTextDocument *document, const QString &markdown, const MarkdownStyle &style);

    // Whether a link target may be shown as a link (and opened on a click): http and https only.
    static bool isSafeLink(const QString &url);

    // Text taken from a rendered document as written: without the zero-width
    // spaces that give very long words places to wrap (see LongRuns). Emoji
    // show as objects: EmojiObject::writtenText gives them back.
    static QString writtenText(QString rendered);

private:
    // Where a top-level block starts, and the state of the document's last
    // block just before it was written, so removing the block restores it.
    struct Entry
    {
        QByteArray signature;
        int position = 0;
        QTextBlockFormat tailBlockFormat;
        QTextCharFormat tailCharFormat;
        bool tailAvailable = false;
    };

    QTextDocument *m_document;
    MarkdownStyle m_style;
    QString m_markdown;
    QList<Entry> m_entries;
    // Whether the document's last block is empty and free to take the next
    // block's text (at the start, and after a table or a code block).
    bool m_tailAvailable = true;
    int m_keptBlocks = 0;
};
