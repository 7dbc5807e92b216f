#include "TextCodecs.h"

#include <QTextCodec>

namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F; the five unassigned
// bytes map to themselves, as Windows does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString decodeCp1252(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 && byte < 0xA0)
            text.append(QChar(kCp1252High[byte - 0x80]));
        else
            text.append(QChar(byte));
    }
    return text;
}

bool isCp1252Name(const QByteArray &lower)
{
    return lower == "windows-1252" || lower == "cp1252" || lower == "x-cp1252"
        // Browsers read pages labelled Latin-1 or ASCII as Windows-1252.
        || lower == "iso-8859-1" || lower == "latin1" || lower == "l1" || lower == "us-ascii" || lower == "ascii";
}

} // namespace

bool TextCodecs::isKnown(const QByteArray &charset)
{
    const QByteArray lower = charset.trimmed().toLower();
    if (lower.isEmpty())
        return false;
    if (isCp1252Name(lower))
        return true;
    return QTextCodec::codecForName(lower) != nullptr;
}

std::optional<QString> TextCodecs::decode(const QByteArray &bytes, const QByteArray &charset)
{
    const QByteArray lower = charset.trimmed().toLower();
    if (lower.isEmpty())
        return std::nullopt;
    if (isCp1252Name(lower))
        return decodeCp1252(bytes);
    // Qt's codec registry knows the legacy charsets by their usual names and aliases.
    QTextCodec *codec = QTextCodec::codecForName(lower);
    if (!codec)
        return std::nullopt;
    return codec->toUnicode(bytes);
}

QString TextCodecs::decodeCodePage(const QByteArray &bytes, int codePage)
{
    QByteArray name;
    switch (codePage) {
    case 1252:
        return decodeCp1252(bytes);
    case 65001:
        name = "utf-8";
        break;
    case 932:
        name = "Shift_JIS";
        break;
    case 936:
        name = "gbk";
        break;
    case 949:
        name = "cp949";
        break;
    case 950:
        name = "big5";
        break;
    case 10000:
        name = "Apple Roman";
        break;
    case 437:
    case 850:
    case 852:
    case 866:
        name = "ibm" + QByteArray::number(codePage);
        break;
    default:
        name = "windows-" + QByteArray::number(codePage);
        break;
    }
    if (auto text = decode(bytes, name))
        return *text;
    return decodeCp1252(bytes);
}
