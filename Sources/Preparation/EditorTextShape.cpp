#include "EditorTextShape.h"

#include <QTextBoundaryFinder>

namespace {

// The editor starts a new paragraph at each of these.
bool endsParagraph(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator;
}

} // namespace

ReadBudget::Stop EditorTextShape::check(QStringView text, qsizetype maxTextChars)
{
    if (text.size() > maxTextChars)
        return ReadBudget::Stop::tooMuchText;
    // Runs first: an endless word is one, whatever line it makes. They only
    // matter where the text is long enough to hold one.
    if (text.size() > maxRunChars) {
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
        qsizetype runStart = 0;
        for (qsizetype at = breaks.toNextBoundary(); at >= 0; at = breaks.toNextBoundary()) {
            if (at - runStart > maxRunChars)
                return ReadBudget::Stop::wordTooLong;
            runStart = at;
        }
    }
    qsizetype lineStart = 0;
    qsizetype lines = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !endsParagraph(text.at(i)))
            continue;
        if (i - lineStart > maxLineChars)
            return ReadBudget::Stop::lineTooLong;
        // "\r\n" is one line end.
        if (!(i > 0 && i < text.size() && text.at(i) == QLatin1Char('\n') && text.at(i - 1) == QLatin1Char('\r'))
            && ++lines > maxLines)
            return ReadBudget::Stop::tooManyLines;
        lineStart = i + 1;
    }
    return ReadBudget::Stop::none;
}
