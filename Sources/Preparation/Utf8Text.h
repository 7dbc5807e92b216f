#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// UTF-8 that must be valid as a whole: an invalid or cut-off sequence makes
// the bytes unreadable rather than quietly turning into replacement marks.
class Utf8Text
{
public:
    Utf8Text() = delete;

    // The text, without a leading byte-order mark; none when the bytes are not valid UTF-8.
    static std::optional<QString> decodeStrict(const QByteArray &bytes);
    // How many leading bytes are whole, valid UTF-8: the offset of the first
    // byte that does not decode (a sequence cut off at the end counts), or
    // the size when all of them do.
    static qsizetype validPrefixLength(QByteArrayView bytes);
    // Whether the text of these bytes (without a leading byte-order mark) is
    // at most maxChars UTF-16 units long, as decodeStrict would give it when
    // they are valid. Counts without decoding and stops once past the limit.
    static bool fitsIn(QByteArrayView bytes, qsizetype maxChars);
};
