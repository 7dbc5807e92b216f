#pragma once

#include <QString>
#include <QStringView>

// Text checks for what file-upload transcription returns: the gate that
// rejects the junk such services produce on short or silent audio (sign-off
// phrases, lone acknowledgements, repeated words, runs of dots), filler
// removal, and the fuzzy word matching behind duplicate suppression. Pure
// functions; rejections are logged at debug level only.
//
// Words are the pieces between single spaces, empty pieces left out; line
// breaks and tabs do not separate words.
class TranscriptFilters
{
public:
    TranscriptFilters() = delete;

    // The cleaned text, or "" when the text is rejected.
    static QString filterHallucinations(const QString &text);
    // False for repetitive, mostly non-letter and mostly all-caps texts.
    static bool passesConfidenceCheck(const QString &text);
    // Removes fillers ("um", "you know", ...) and capitalises the first letter.
    static QString cleanupFillerWords(const QString &text);

    // Edit distance over user-perceived characters.
    static int levenshteinDistance(QStringView a, QStringView b);
    // Equal ignoring case and surrounding punctuation, or one edit apart when
    // both are longer than 2 characters and the longer one longer than 3.
    static bool wordsMatch(QStringView a, QStringView b);
    // The leading words both texts agree on, spelled as in `current`.
    static QString findAgreedText(const QString &previous, const QString &current);
    // The words of `text` after `prefix` when it starts with it word by word;
    // the text unchanged when it does not; "" when the prefix covers every
    // word of the text.
    static QString removePrefix(const QString &prefix, const QString &text);

    // The phrase set of the gate (lower case, exact match).
    static bool isKnownHallucination(const QString &normalized);
};
