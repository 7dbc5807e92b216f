#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The text of an Office Open XML word-processing document: only
// "word/document.xml" is read, one line per paragraph, tabs and breaks kept.
// The part is inflated under a budget, counted on the bytes actually
// inflated (not the sizes the archive declares): past maxInflatedBytes, or
// more than maxInflationRatio times the compressed size, reading stops and
// the document is unreadable, never partial.
class DocxTextReader
{
public:
    DocxTextReader() = delete;

    static constexpr qint64 maxInflatedBytes = 32 * 1024 * 1024;
    static constexpr qint64 maxInflationRatio = 100;

    // None when the bytes are not a readable document or exceed the budget.
    static std::optional<QString> read(const QByteArray &docx);
    // The text of a document.xml part (exposed for tests).
    static std::optional<QString> textOfDocumentXml(const QByteArray &xml);
    static bool looksLikeZip(const QByteArray &bytes);
};
