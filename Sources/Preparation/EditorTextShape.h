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
// Qt's line breaking finds them, so CJK text breaks between its characters.
//
// Measured on the 8-core development VM while other builds ran (load 11 to
// 19 on 8 cores; mean of 20 keystrokes, three sweeps; the limits sit where
// the means cross the goal):
//   words:             300,000 characters 75–117 ms, 400,000 115–141 ms
//   Chinese:           100,000 74–102 ms, 125,000 85–98 ms (no CJK font; 54 ms with Noto CJK)
//   Thai:              40,000 65–99 ms, 50,000 79–117 ms
//   one unbroken run:  30,000 42–108 ms, 35,000 124–129 ms, 40,000 74–174 ms
class EditorTextShape
{
public:
    EditorTextShape() = delete;

    // The weights of a character, in units of a paragraph's layout cost.
    // Latin, Greek, Cyrillic and the signs and digits all scripts share.
    static constexpr int simpleWeight = 2;
    // Chinese, Japanese and Korean: 100,000 characters cost a keystroke what
    // 300,000 characters of words do.
    static constexpr int cjkWeight = 6;
    // Every other script (Thai, Arabic, Hebrew, the Indic scripts), weighed as
    // Thai, the costliest measured: 40,000 characters.
    static constexpr int complexWeight = 15;
    // A character in a run without a break opportunity longer than a line:
    // the editor tries one width after another to wrap it. 30,000 characters.
    static constexpr int unbrokenWeight = 20;
    // Longer than any line of the editor, shorter than any run that costs.
    static constexpr qsizetype unbrokenRunFrom = 200;

    // One paragraph's layout cost: Prep/EditorCostKeystroke crosses 100 ms at
    // about 300,000 characters of words.
    static constexpr qint64 maxLineCost = qint64(300) * 1000 * simpleWeight;
    // The longest run without a break that a paragraph can hold (30,000).
    static constexpr qsizetype maxRunChars = qsizetype(maxLineCost / unbrokenWeight);
    // The longest paragraphs in each kind of script, for the messages.
    static constexpr qsizetype maxSimpleLineChars = qsizetype(maxLineCost / simpleWeight);
    static constexpr qsizetype maxCjkLineChars = qsizetype(maxLineCost / cjkWeight);
    static constexpr qsizetype maxComplexLineChars = qsizetype(maxLineCost / complexWeight);
    // Each line is a block of the editor: Prep/EditorCostSet, shape 2 (lines
    // of about 14 characters), sets and paints 150,000 lines in 493–583 ms,
    // 200,000 in 573 ms and 250,000 in 979–1,610 ms against a goal of 1 s;
    // a keystroke stays under 31 ms at any of these.
    static constexpr qsizetype maxLines = 200 * 1000;

    // Text the app stored itself always opens, if need be read-only: then
    // wrapped anywhere and with no keystroke to lay out again, only setting
    // and painting it costs, goal 1 s. Prep/EditorReadOnlySet (same VM and
    // load as above): one paragraph of 500,000 characters of words (1,000,000
    // units) 205–257 ms, of 200,000 of Thai (3,000,000 units) 557–610 ms, one
    // unbroken run of 500,000 wrapped anywhere 417 ms, 250,000 short lines (the
    // first 200,000 shown) 379–382 ms, 3,000,000 characters in lines of 1,000
    // (the first 2,000,000 shown) 31–47 ms. A paragraph costs about 0.2 ms a
    // thousand units: the part shown ends where a paragraph would pass this
    // cost, or past maxLines lines or maxReadOnlyChars characters.
    static constexpr qint64 maxReadOnlyLineCost = qint64(4) * 1000 * 1000;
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
