#include "SymbolFontText.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

using Glyph = std::pair<char16_t, char32_t>;

// The Symbol font: the marks lists and resumes use, arrows and a few signs.
// Its letters are Greek (0x61 is alpha), which no list uses as a bullet.
constexpr std::array kSymbol = {
    Glyph{0x2D, 0x2212}, Glyph{0x2A, 0x2217}, Glyph{0x6F, 0x03BF}, Glyph{0xA7, 0x2663}, Glyph{0xA8, 0x2666},
    Glyph{0xA9, 0x2665}, Glyph{0xAA, 0x2660}, Glyph{0xAB, 0x2194}, Glyph{0xAC, 0x2190}, Glyph{0xAD, 0x2191},
    Glyph{0xAE, 0x2192}, Glyph{0xAF, 0x2193}, Glyph{0xB0, 0x00B0}, Glyph{0xB1, 0x00B1}, Glyph{0xB4, 0x00D7},
    Glyph{0xB7, 0x2022}, Glyph{0xB8, 0x00F7}, Glyph{0xBC, 0x2026}, Glyph{0xD7, 0x22C5}, Glyph{0xDE, 0x21D2},
    Glyph{0xE0, 0x25CA}, Glyph{0xE5, 0x2211},
};

// Wingdings: bullets, boxes, check marks, arrows, and the telephone and
// envelope that contact lines carry.
constexpr std::array kWingdings = {
    Glyph{0x22, 0x2702}, Glyph{0x28, 0x260E}, Glyph{0x29, 0x2706}, Glyph{0x2A, 0x2709},
    Glyph{0x3A, 0x1F5B3}, Glyph{0x3F, 0x270D}, Glyph{0x46, 0x261E}, Glyph{0x4A, 0x263A}, Glyph{0x6C, 0x25CF},
    Glyph{0x6D, 0x274D}, Glyph{0x6E, 0x25A0}, Glyph{0x6F, 0x25A1}, Glyph{0x70, 0x25FB}, Glyph{0x71, 0x2751},
    Glyph{0x72, 0x2752}, Glyph{0x73, 0x2B27}, Glyph{0x74, 0x29EB}, Glyph{0x75, 0x25C6}, Glyph{0x76, 0x2756},
    Glyph{0x77, 0x2B25}, Glyph{0x9E, 0x00B7}, Glyph{0x9F, 0x2022}, Glyph{0xA1, 0x25CB}, Glyph{0xA7, 0x25AA},
    Glyph{0xA8, 0x25FB}, Glyph{0xD8, 0x27A2}, Glyph{0xDF, 0x2190}, Glyph{0xE0, 0x2192}, Glyph{0xE8, 0x2794},
    Glyph{0xEF, 0x21E6}, Glyph{0xF0, 0x21E8}, Glyph{0xFB, 0x2717}, Glyph{0xFC, 0x2714}, Glyph{0xFD, 0x2612},
    Glyph{0xFE, 0x2611},
};

bool startsWithIgnoringCase(QStringView text, QLatin1String prefix)
{
    return text.trimmed().startsWith(prefix, Qt::CaseInsensitive);
}

template <std::size_t N>
QString lookUp(const std::array<Glyph, N> &table, char16_t code)
{
    const auto found = std::find_if(table.begin(), table.end(), [code](const Glyph &glyph) { return glyph.first == code; });
    if (found == table.end())
        return QString();
    // A few of these lie beyond the basic plane.
    const char32_t point = found->second;
    return QString::fromUcs4(&point, 1);
}

} // namespace

bool SymbolFontText::isSymbolFont(QStringView font)
{
    return startsWithIgnoringCase(font, QLatin1String("Symbol")) || startsWithIgnoringCase(font, QLatin1String("Wingdings"))
        || startsWithIgnoringCase(font, QLatin1String("Webdings"));
}

QString SymbolFontText::character(QStringView font, char16_t code)
{
    // The fonts' codes, moved to the private range or not.
    const char16_t inFont = (code >= 0xF000 && code <= 0xF0FF) ? char16_t(code - 0xF000) : code;
    if (startsWithIgnoringCase(font, QLatin1String("Symbol")))
        return lookUp(kSymbol, inFont);
    if (startsWithIgnoringCase(font, QLatin1String("Wingdings")) || startsWithIgnoringCase(font, QLatin1String("Webdings")))
        return lookUp(kWingdings, inFont);
    // Another font: a character of the private range stands for nothing any
    // other font draws; anything else is itself.
    if (code >= 0xF000 && code <= 0xF0FF)
        return QString();
    return QString(QChar(code));
}

QString SymbolFontText::text(QStringView font, QStringView text)
{
    QString result;
    for (const QChar c : text)
        result += character(font, c.unicode());
    return result;
}
