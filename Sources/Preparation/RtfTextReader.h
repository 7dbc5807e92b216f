#pragma once

#include "ReadBudget.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The plain text of an RTF document. A small reader of our own: groups,
// paragraph and tab marks, \'hh bytes in the document's code page (\ansicpg),
// \uN characters with their \ucN fallbacks, and skipped destinations (font and
// colour tables, pictures, headers, fields' instructions, every \* group).
// It works with an explicit group stack, so deeply nested input cannot
// exhaust the call stack; nesting beyond maxNesting, unbalanced braces or a
// file that ends inside a group make the document unreadable. Reading stops
// at the read budget: its deadline, and its text cap as the text grows.
class RtfTextReader
{
public:
    RtfTextReader() = delete;

    static constexpr int maxNesting = 256;

    struct Result
    {
        // None when the bytes are not a readable RTF document or reading stopped.
        std::optional<QString> text;
        // Which limit of the read budget stopped reading (or cancelled).
        ReadBudget::Stop stop = ReadBudget::Stop::none;
    };

    static Result readBounded(const QByteArray &rtf, const ReadBudget &budget);
    // Within the default budget; none when the bytes are not a readable RTF
    // document or pass a limit.
    static std::optional<QString> read(const QByteArray &rtf);
    // Whether the bytes begin like an RTF document.
    static bool looksLikeRtf(const QByteArray &bytes);
};
