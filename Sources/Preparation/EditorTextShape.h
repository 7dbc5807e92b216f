#pragma once

#include "ReadBudget.h"

#include <QStringView>

// What an editor can take without holding the main thread. Laying out text
// costs little per character; what costs is one paragraph laid out as a
// whole on every keystroke, and above all a run without a place to break a
// line, which the editor wraps by trying every width. So outside text goes
// into an editor only when its total length, its longest line and its
// longest run without a break opportunity (as Qt's line breaking finds them,
// so CJK text breaks between its characters) are all within limits.
class EditorTextShape
{
public:
    EditorTextShape() = delete;

    // A line of about 1,700 words of prose; a real paragraph is far shorter.
    static constexpr qsizetype maxLineChars = 10 * 1000;
    // Longer than any real word, address or reference number.
    static constexpr qsizetype maxRunChars = 5 * 1000;
    // Five hundred pages of fifty lines, or a table of thousands of rows (a
    // line per cell); each line is a block of the editor, set at about 10 µs.
    static constexpr qsizetype maxLines = 25 * 1000;

    // none, or the first limit the text passes (tooMuchText, wordTooLong,
    // tooManyLines, lineTooLong). Linear in the text; stops once past the total length.
    static ReadBudget::Stop check(QStringView text, qsizetype maxTextChars);
};
