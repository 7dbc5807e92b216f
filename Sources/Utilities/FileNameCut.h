#pragma once

#include <QString>

// Where a file name proposed from a title ends when the title is too long
// for it. Each export measures its own room (characters, bytes); the cut it
// picks then follows one rule: whole words, as a reader of the name expects.
class FileNameCut
{
public:
    FileNameCut() = delete;

    // The first `length` UTF-16 positions of `text` (a place between
    // user-perceived characters that the caller chose). A cut inside a word
    // goes back to the end of the word before it, and the white space before
    // the cut goes too; a first word longer than the whole room is cut where
    // it must be. The whole text, untouched, when `length` reaches its end.
    static QString atWordBoundary(const QString &text, qsizetype length);
};
