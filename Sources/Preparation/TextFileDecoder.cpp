#include "TextFileDecoder.h"

#include "Utf8Text.h"

#include <QStringDecoder>

namespace {

// Formats that are never text: pictures, archives, programs. Named so that
// the user hears the file is of a kind not read, not that it is bad text.
bool hasBinarySignature(QByteArrayView bytes)
{
    for (const char *magic : {"\x89PNG", "\xFF\xD8\xFF", "GIF8", "\x1F\x8B", "BM", "\x7F" "ELF", "PK\x03\x04", "Rar!",
                              "7z\xBC\xAF", "OggS", "ID3", "RIFF", "\xD0\xCF\x11\xE0"}) {
        if (bytes.startsWith(magic))
            return true;
    }
    return false;
}

bool hasByteOrderMark(QByteArrayView bytes)
{
    return bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
}

// Text as a person wrote it: no zero character, and no control character
// other than tab, line feed, vertical tab, form feed, carriage return and the
// end-of-file mark of old DOS files.
bool isCleanText(QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 && u != u'\t' && u != u'\n' && u != 0x0B && u != u'\f' && u != u'\r' && u != 0x1A)
            return false;
        if (u == 0xFFFE || u == 0xFFFF)
            return false;
    }
    return true;
}

// UTF-16 without a lone surrogate or an odd byte at the end; none otherwise.
std::optional<QString> decodeUtf16(QByteArrayView bytes, QStringConverter::Encoding order)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    QStringDecoder decoder(order, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError() || !QStringView(text).isValidUtf16())
        return std::nullopt;
    return text;
}

// The byte order that the zero bytes point to; none when they point to neither.
std::optional<QStringConverter::Encoding> orderByZeros(QByteArrayView bytes)
{
    if (bytes.size() < 2 || bytes.size() % 2 != 0)
        return std::nullopt;
    qsizetype evenZeros = 0;
    qsizetype oddZeros = 0;
    const char *data = bytes.data();
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        evenZeros += data[i] == 0;
        oddZeros += data[i + 1] == 0;
    }
    if (oddZeros > evenZeros)
        return QStringConverter::Utf16LE;
    if (evenZeros > oddZeros)
        return QStringConverter::Utf16BE;
    return std::nullopt;
}

} // namespace

std::optional<QStringConverter::Encoding> TextFileDecoder::utf16Order(QByteArrayView bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return QStringConverter::Utf16LE;
    if (bytes.startsWith("\xFE\xFF"))
        return QStringConverter::Utf16BE;
    if (!bytes.contains('\0'))
        return std::nullopt;
    const auto order = orderByZeros(bytes);
    if (!order)
        return std::nullopt;
    const auto text = decodeUtf16(bytes, *order);
    if (!text || !isCleanText(*text))
        return std::nullopt;
    return order;
}

TextFileDecoder::Result TextFileDecoder::decode(const QByteArray &bytes, qsizetype maxChars)
{
    if (hasByteOrderMark(bytes)) {
        const QStringConverter::Encoding order =
            bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
        // Valid first, length second: bytes that are no text are not "too long".
        std::optional<QString> text = decodeUtf16(QByteArrayView(bytes).sliced(2), order);
        if (!text || text->contains(QChar(u'\0')))
            return {std::nullopt, ReadBudget::Stop::notUtf8Text};
        if (text->size() > maxChars)
            return {std::nullopt, ReadBudget::Stop::tooMuchText};
        return {std::move(text), ReadBudget::Stop::none};
    }
    if (bytes.contains('\0')) {
        // UTF-8 text has no zero bytes; UTF-16 text without its mark has many.
        const auto order = orderByZeros(bytes);
        std::optional<QString> text = order ? decodeUtf16(bytes, *order) : std::nullopt;
        if (!text || !isCleanText(*text))
            return {std::nullopt, ReadBudget::Stop::unsupportedFormat};
        if (text->size() > maxChars)
            return {std::nullopt, ReadBudget::Stop::tooMuchText};
        return {std::move(text), ReadBudget::Stop::none};
    }
    if (Utf8Text::validPrefixLength(bytes) == bytes.size()) {
        if (!Utf8Text::fitsIn(bytes, maxChars))
            return {std::nullopt, ReadBudget::Stop::tooMuchText};
        return {Utf8Text::decodeStrict(bytes), ReadBudget::Stop::none};
    }
    return {std::nullopt, hasBinarySignature(bytes) ? ReadBudget::Stop::unsupportedFormat : ReadBudget::Stop::notUtf8Text};
}
