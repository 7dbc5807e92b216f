#pragma once

#include <QString>

// The most of one answer that the app keeps and shows. A request asks for at
// most 1,400 tokens, which come to about 6,000 characters: the limit leaves
// room for more than twice that, and keeps every answer cheap to lay out and
// paint. An answer cut at the limit ends in a note that says so.
class AnswerCap
{
public:
    AnswerCap() = delete;

    static constexpr qsizetype characterLimit = 16000;

    // Put after the part of a cut answer that is kept, on a paragraph of its own.
    static QString note();
    // The note's words, "(Answer cut at 16,000 characters.)".
    static QString noteText();

    // How much of `piece` an answer of `used` characters takes from a
    // stream: all of it within the limit; past it, as far as the character
    // at the limit, which capped() needs to cut the whole answer between
    // whole characters (a cut that may fall in an earlier piece, where the
    // character across the limit began).
    static qsizetype takenLength(const QString &piece, qsizetype used);
    // The text as kept: itself up to characterLimit characters (or when it
    // is already a cut one), else its first characters, ending between whole
    // characters, and the note.
    static QString capped(const QString &text);

    // A kept answer apart from the note that ends it when it was cut: views
    // render the answer and show the note beside it, so that it stays
    // visible and plain whatever the cut left open (a comment, a code fence).
    struct Parts
    {
        QString answer;
        bool isCut = false;
    };
    static Parts split(const QString &text);
};
