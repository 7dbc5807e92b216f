#pragma once

#include "ReadBudget.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The plain text of an RTF document. A small reader of our own: groups,
// paragraph and tab marks, \'hh bytes in the document's code page (\ansicpg),
// \uN characters with their \ucN fallbacks, and skipped destinations (font and
// colour tables, pictures, headers, fields' instructions, every \* group).
// Text deleted with tracked changes (\deleted) is left out, as the document
// reads once its changes are accepted; inserted text stays. It works with an
// explicit group stack, so deeply nested input cannot exhaust the call stack;
// nesting beyond maxNesting is refused with that reason, and unbalanced
// braces or a file that ends inside a group make the document unreadable.
// Reading stops at the read budget: its deadline, and its text cap as the
// text grows.
class RtfTextReader
{
public:
    RtfTextReader() = delete;

    // Each open group holds a few bytes on the reader's own stack and costs
    // nothing to enter: a million of them (8 MB, a 1 MB file of braces) sit
    // far inside the reader's memory, and real documents nest a few dozen deep.
    static constexpr int maxNesting = 1000 * 1000;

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
