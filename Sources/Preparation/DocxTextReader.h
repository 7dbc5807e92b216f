#pragma once

#include "ReadBudget.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The text of an Office Open XML word-processing document as a word
// processor shows it: the body ("word/document.xml") one line per paragraph,
// with tabs, breaks, symbols, non-breaking hyphens and the labels of lists
// (bullets and numbers, from "word/numbering.xml" and the styles), then its
// footnotes and endnotes in the order the body refers to them, each after
// its mark ("[1]"). Deleted, moved-away and hidden text is left out. The
// parts are inflated in pieces and parsed as they come, so reading stops at
// the first limit passed, never after the whole part: the bytes actually
// inflated (not the sizes the archive declares) past maxInflatedBytes, the
// read budget's deadline or text cap (a long text is counted as its bytes
// come in, before the parser hands it on), or an element of too many
// attributes (found before the parser gets it). A stopped read is
// unreadable, never partial, and says which limit stopped it.
class DocxTextReader
{
public:
    DocxTextReader() = delete;

    // Markup of a few thousand pages of tables; a part is never held whole.
    static constexpr qint64 maxInflatedBytes = 32 * 1024 * 1024;

    struct Result
    {
        // None when the bytes are not a readable document, exceed the
        // inflation budget or stopped.
        std::optional<QString> text;
        // Which limit of the read budget stopped reading (or cancelled).
        ReadBudget::Stop stop = ReadBudget::Stop::none;
        // How much of the part was inflated before reading ended.
        qint64 inflatedBytes = 0;
    };

    static Result readBounded(const QByteArray &docx, const ReadBudget &budget);
    // Within the default budget; none when the bytes are not a readable
    // document or pass a limit.
    static std::optional<QString> read(const QByteArray &docx);
    // The text of a document.xml part (exposed for tests).
    static Result textOfDocumentXml(const QByteArray &xml, const ReadBudget &budget);
    static bool looksLikeZip(const QByteArray &bytes);
};
