#pragma once

#include "ReadBudget.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The text of an Office Open XML word-processing document: only
// "word/document.xml" is read, one line per paragraph, tabs and breaks kept.
// The part is inflated under a budget, counted on the bytes actually
// inflated (not the sizes the archive declares): past maxInflatedBytes, or
// more than maxInflationRatio times the compressed size, reading stops and
// the document is unreadable, never partial. Reading also stops at the read
// budget (its deadline and its text cap, counted as the text grows), and a
// part with an element of too many attributes is not parsed at all.
class DocxTextReader
{
public:
    DocxTextReader() = delete;

    static constexpr qint64 maxInflatedBytes = 32 * 1024 * 1024;
    static constexpr qint64 maxInflationRatio = 100;

    struct Result
    {
        // None when the bytes are not a readable document, exceed the
        // inflation budget or stopped.
        std::optional<QString> text;
        // Which limit of the read budget stopped reading (or cancelled).
        ReadBudget::Stop stop = ReadBudget::Stop::none;
    };

    static Result readBounded(const QByteArray &docx, const ReadBudget &budget);
    // Within the default budget; none when the bytes are not a readable
    // document or pass a limit.
    static std::optional<QString> read(const QByteArray &docx);
    // The text of a document.xml part (exposed for tests).
    static Result textOfDocumentXml(const QByteArray &xml, const ReadBudget &budget);
    static bool looksLikeZip(const QByteArray &bytes);
};
