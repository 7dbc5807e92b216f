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
//
// Lines in scripts whose line breaking costs more are cut sooner: Thai (its
// breaks come from a dictionary) and Chinese and Japanese (a line may break
// at any character) cross the same cost at 6,000 characters (least CPU time
// of seven runs at a load of about 15: thai6000 95 ms, thai7000 100 ms,
// thai8000 139 ms; chinese6000 74 ms, chinese7000 116 ms; against words8000
// 25 ms and familyEmoji8000 46 ms), so each of their characters counts 4/3;
// Korean and Khmer cost what English does (korean8000 40 ms, khmer8000 33 ms).
class TranscriptLineCap
{
public:
    TranscriptLineCap() = delete;

    // The longest line kept, in UTF-16 units; lines in the costlier scripts
    // are cut sooner.
    static constexpr qsizetype characterLimit = 8000;

    // The text as kept: itself while within the limit, else its first
    // characters (ending between whole characters) and a note that says
    // where the line was cut ("(Line cut at 8,000 characters.)"). The text
    // must hold the character at the limit whole.
    static QString capped(const QString &text);
    // What was said of a kept line: without the note a cut put at its end.
    static QString spoken(const QString &text);
};
