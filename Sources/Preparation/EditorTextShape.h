#pragma once

#include "ReadBudget.h"

#include <QStringView>

// What an editor can take without holding the main thread. Laying out text
// costs little per character; what costs is one paragraph laid out as a
// whole on every keystroke, and more so in scripts that are costly to shape
// and in a run without a place to break a line, which the editor wraps by
// trying width after width. So outside text goes into an editor only when its
// total length, its number of lines and the layout cost of its costliest
// paragraph are within limits. A paragraph's cost adds up its characters,
// each weighted by what laying it out costs (Prep/EditorCostKeystroke, one
// keystroke in the middle of one paragraph of the sheet's editor, laid out and
// painted, goal 100 ms): the runs without a break opportunity are found as
// the editor finds them, by Qt's line breaking (so CJK text breaks between
// its characters) and at every space and line end.
//
// Measured on the 8-core development VM while other builds ran (load 6 to
// 19 on 8 cores, which slows every figure; mean of 20 keystrokes, five to
// eight sweeps; each limit sits where the middle of its figures crosses the
// goal, the lighter loads, nearer a user's machine, below it):
//   words:             300,000 characters 75–117 ms, 400,000 115–141 ms
//   Chinese:           100,000 74–106 ms, 125,000 72–127 ms (85–98 in three
//                      of four), 150,000 100 ms, 175,000 166 ms (no CJK font
//                      here; 54 ms at 100,000 with Noto CJK)
//   Thai:              40,000 55–99 ms, 45,000 81–95 ms, 50,000 69–117 ms,
//                      60,000 116 ms
//   one unbroken run:  30,000 38–108 ms, 35,000 49–129 ms, 40,000 64–71 ms
//                      at load 6, 103–174 ms at load 11 to 19, 50,000 96 ms
//                      at load 7, 138–150 ms at load 15
// Lines and words that end in a number cost what any other do, though Qt's
// line breaking finds no break after them (shapes 6 and 7: a column of dates
// sets as short lines do, 485–573 ms for 200,000 after the first set; a
// paragraph of 300,000 characters of numbers costs 75 ms a keystroke).
class EditorTextShape
{
public:
    EditorTextShape() = delete;

    // The weights of a character, in units of a paragraph's layout cost.
    // Latin, Greek, Cyrillic and the signs and digits all scripts share.
    static constexpr int simpleWeight = 10;
    // Chinese, Japanese and Korean: 125,000 characters cost a keystroke what
    // 300,000 characters of words do.
    static constexpr int cjkWeight = 24;
    // Every other script (Thai, Arabic, Hebrew, the Indic scripts), weighed as
    // Thai, the costliest measured: 50,000 characters.
    static constexpr int complexWeight = 60;
    // A character in a run without a break opportunity longer than a line:
    // the editor tries one width after another to wrap it. 40,000 characters.
    static constexpr int unbrokenWeight = 75;
    // Longer than any line of the editor, shorter than any run that costs.
    static constexpr qsizetype unbrokenRunFrom = 200;

    // One paragraph's layout cost: Prep/EditorCostKeystroke crosses 100 ms at
    // about 300,000 characters of words.
    static constexpr qint64 maxLineCost = qint64(300) * 1000 * simpleWeight;
    // The longest run without a break that a paragraph can hold (40,000).
    static constexpr qsizetype maxRunChars = qsizetype(maxLineCost / unbrokenWeight);
    // The longest paragraphs in each kind of script, for the messages.
    static constexpr qsizetype maxSimpleLineChars = qsizetype(maxLineCost / simpleWeight);
    static constexpr qsizetype maxCjkLineChars = qsizetype(maxLineCost / cjkWeight);
    static constexpr qsizetype maxComplexLineChars = qsizetype(maxLineCost / complexWeight);
    // Each line is a block of the editor. Prep/EditorCostSet, shape 2 (lines
    // of about 14 characters), first set in a fresh process (first_ms, the
    // one a user meets: the blocks come from fresh memory): 100,000 lines
    // 563–604 ms, 125,000 563–840 ms, 150,000 796–998 ms (1,325 ms once at
    // load 11), 200,000 1,098–1,396 ms, against a goal of 1 s; later sets of
    // 200,000 take 485–573 ms, and a keystroke stays under 31 ms at any of these.
    static constexpr qsizetype maxLines = 150 * 1000;

    // Text the app stored itself always opens, if need be read-only: then
    // wrapped anywhere and with no keystroke to lay out again, only setting
    // and painting it costs, goal 1 s. Prep/EditorReadOnlySet, first set in a
    // fresh process at load 13 on 8 cores (mean of three sets): one paragraph
    // of 500,000 characters of words (5,000,000 units) 874 ms (493 ms), of
    // 200,000 of Thai (12,000,000 units) 1,035 ms (858 ms), one unbroken run
    // of 500,000 wrapped anywhere, its beginning shown, 453 ms, 250,000 short
    // lines (the first 150,000 shown) 1,011 ms (863 ms), 3,000,000 characters
    // in lines of 1,000 (the first 2,000,000 shown) 387 ms. Words cost the most
    // a unit here: the part shown ends where a paragraph passes the cost of
    // 500,000 characters of words, or past maxLines lines or maxReadOnlyChars
    // characters. Nothing is refused: the rest is in the state and in Export.
    static constexpr qint64 maxReadOnlyLineCost = qint64(5) * 1000 * 1000;
    static constexpr qsizetype maxReadOnlyChars = 2 * 1000 * 1000;

    // none, or the first limit the text passes (tooMuchText, wordTooLong,
    // tooManyLines, lineTooLong). Linear in the text; stops once past the total length.
    static ReadBudget::Stop check(QStringView text, qsizetype maxTextChars);
    // The length of the text's beginning that a read-only editor shows
    // within the goal: all of it, or up to where it passes maxLines,
    // maxReadOnlyChars (at a line end when one comes before) or a
    // paragraph's maxReadOnlyLineCost.
    static qsizetype readOnlyLength(QStringView text);
    // The weight of one character (a code point) outside an unbroken run.
    static int weightOf(char32_t codePoint);
};
