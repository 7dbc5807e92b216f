#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Decoding of legacy single- and double-byte text (RTF code pages, HTML
// charsets) by name or Windows code-page number.
class TextCodecs
{
public:
    TextCodecs() = delete;

    // Decodes with the named charset; none when the name is unknown here.
    static std::optional<QString> decode(const QByteArray &bytes, const QByteArray &charset);
    // Decodes with a Windows code page (RTF's \ansicpg); unknown pages read as Windows-1252.
    static QString decodeCodePage(const QByteArray &bytes, int codePage);
    // Whether the charset name is one this build can decode.
    static bool isKnown(const QByteArray &charset);
};
