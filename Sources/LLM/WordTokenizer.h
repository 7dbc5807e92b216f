#pragma once

#include <QString>
#include <QStringList>

// Splits text into lower-cased words for retrieval and matching: every code
// point that is not a letter, mark or digit (of any script) separates words.
class WordTokenizer
{
public:
    // The words of `text`, lower-cased, in order, duplicates included, keeping
    // only those of at least `minimumCharacters` user-perceived characters.
    static QStringList words(const QString &text, int minimumCharacters);

    // Whether a code point belongs to a word (letters, marks and digits).
    static bool isWordCodePoint(char32_t codePoint);
};
