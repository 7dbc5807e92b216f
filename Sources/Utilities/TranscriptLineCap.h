#pragma once

#include <QString>

// The most of one transcript line's text that the app keeps and shows. The
// speech service may send a quarter of a megabyte in one event, and no
// utterance is that long: 8,000 characters are minutes of talk without a
// pause. Shown in the transcript panel as one row, laid out at three widths
// and painted, a line of 8,000 characters takes about 100 ms on a busy
// 8-core machine (Views/TranscriptPanel/words8000, unbroken8000 and
// familyEmoji8000: 94-99 ms; 16,000 take 145 ms). A line cut at the limit ends
// in a note that says so.
class TranscriptLineCap
{
public:
    TranscriptLineCap() = delete;

    static constexpr qsizetype characterLimit = 8000;

    // Put after the part of a cut line that is kept.
    static QString note();
    // The text as kept: itself up to characterLimit characters, else its
    // first characters (ending between whole characters) and the note. The
    // text must hold the character at the limit whole.
    static QString capped(const QString &text);
    // What was said of a kept line: without the note a cut put at its end.
    static QString spoken(const QString &text);
};
