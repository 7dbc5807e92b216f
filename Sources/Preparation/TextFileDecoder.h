#pragma once

#include "ReadBudget.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringConverter>

#include <optional>

// The text of a plain text file. A byte-order mark decides the encoding
// (UTF-8, UTF-16 of either byte order), as text editors and browsers do.
// Without one, UTF-16 shows in its zero bytes: every character of the Latin
// scripts has one, after its other byte (little-endian) or before it
// (big-endian); bytes with such a pattern are read as UTF-16 when they decode
// cleanly, as text of no control characters besides tab, line ends and form
// feed. All other bytes must be UTF-8. Text never holds a zero character:
// bytes that would give one are no text.
class TextFileDecoder
{
public:
    TextFileDecoder() = delete;

    struct Result
    {
        // None when the bytes are no text or the text is too long.
        std::optional<QString> text;
        // tooMuchText past the cap; notUtf8Text for bytes of no encoding
        // read here; unsupportedFormat for what is plainly not text (a
        // picture, an archive, a program, bytes with zeros that are no UTF-16).
        ReadBudget::Stop stop = ReadBudget::Stop::none;
    };

    // The text of the bytes, at most `maxChars` UTF-16 units long.
    static Result decode(const QByteArray &bytes, qsizetype maxChars);
    // The UTF-16 byte order of the bytes, by their byte-order mark or, without
    // one, by their zero bytes; none when they are not UTF-16 text by either.
    static std::optional<QStringConverter::Encoding> utf16Order(QByteArrayView bytes);
};
