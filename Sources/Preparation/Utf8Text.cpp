#include "Utf8Text.h"

#include <QStringDecoder>

std::optional<QString> Utf8Text::decodeStrict(const QByteArray &bytes)
{
    // Stateless: a sequence cut off at the end counts as an error instead of
    // waiting for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

qsizetype Utf8Text::validPrefixLength(QByteArrayView bytes)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype at = 0;
    while (at < size) {
        const uchar lead = data[at];
        if (lead < 0x80) {
            ++at;
            continue;
        }
        // The second byte's range rules out overlong forms, surrogates and
        // code points above U+10FFFF.
        int length = 0;
        uchar low = 0x80;
        uchar high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return at;
        }
        if (size - at < length || data[at + 1] < low || data[at + 1] > high)
            return at;
        for (int next = 2; next < length; ++next) {
            if ((data[at + next] & 0xC0) != 0x80)
                return at;
        }
        at += length;
    }
    return size;
}

bool Utf8Text::fitsIn(QByteArrayView bytes, qsizetype maxChars)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    // No more characters than bytes.
    if (bytes.size() <= maxChars)
        return true;
    // Each character begins with a byte that is not a continuation byte, and
    // four-byte sequences are two UTF-16 units.
    qsizetype units = 0;
    for (const char c : bytes) {
        const auto byte = uchar(c);
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1;
        if (units > maxChars)
            return false;
    }
    return true;
}
