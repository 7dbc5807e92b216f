#pragma once

#include <QString>
#include <QStringView>

// What a character drawn in one of the old symbol fonts looks like, as
// Unicode. Word keeps such characters as their code in the font (often moved
// to U+F000..U+F0FF, the private range the fonts were mapped to): a bullet in
// Symbol is 0xB7, a check mark in Wingdings 0xFC. Read as Unicode they would
// be private-use characters no other font draws.
class SymbolFontText
{
public:
    SymbolFontText() = delete;

    // The character `code` of the font (its name as the document gives it)
    // as Unicode; an empty text when the font is a symbol font and the
    // character is not one known here.
    static QString character(QStringView font, char16_t code);
    // Every character of the text, each as `character` maps it.
    static QString text(QStringView font, QStringView text);
    // Symbol, Wingdings (1 to 3) or Webdings: fonts whose codes are not letters.
    static bool isSymbolFont(QStringView font);
};
