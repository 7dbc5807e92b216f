#include "EditorTextShape.h"

#include <algorithm>

#include <QList>
#include <QTextBoundaryFinder>

namespace {

// The editor starts a new paragraph at each of these.
bool endsParagraph(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator;
}

struct Run
{
    qsizetype start;
    qsizetype end;
};

} // namespace

int EditorTextShape::weightOf(char32_t codePoint)
{
    switch (QChar::script(codePoint)) {
    case QChar::Script_Unknown:
    case QChar::Script_Common:
    case QChar::Script_Inherited:
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
    case QChar::Script_Armenian:
    case QChar::Script_Georgian:
        return simpleWeight;
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
    case QChar::Script_Bopomofo:
        return cjkWeight;
    default:
        return complexWeight;
    }
}

ReadBudget::Stop EditorTextShape::check(QStringView text, qsizetype maxTextChars)
{
    if (text.size() > maxTextChars)
        return ReadBudget::Stop::tooMuchText;
    // Runs first: an endless word is one, whatever line it makes. Only runs
    // longer than a line cost more than their characters.
    QList<Run> longRuns;
    if (text.size() > unbrokenRunFrom) {
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
        qsizetype runStart = 0;
        for (qsizetype at = breaks.toNextBoundary(); at >= 0; at = breaks.toNextBoundary()) {
            if (at - runStart > maxRunChars)
                return ReadBudget::Stop::wordTooLong;
            if (at - runStart > unbrokenRunFrom)
                longRuns.append({runStart, at});
            runStart = at;
        }
    }
    qsizetype lines = 0;
    qint64 cost = 0;
    qsizetype run = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !endsParagraph(text.at(i))) {
            while (run < longRuns.size() && longRuns.at(run).end <= i)
                ++run;
            const bool unbroken = run < longRuns.size() && longRuns.at(run).start <= i;
            char32_t codePoint = text.at(i).unicode();
            if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                codePoint = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
                ++i;
            }
            cost += unbroken ? unbrokenWeight : weightOf(codePoint);
            continue;
        }
        if (cost > maxLineCost)
            return ReadBudget::Stop::lineTooLong;
        cost = 0;
        // "\r\n" is one line end.
        if (!(i > 0 && i < text.size() && text.at(i) == QLatin1Char('\n') && text.at(i - 1) == QLatin1Char('\r'))
            && ++lines > maxLines)
            return ReadBudget::Stop::tooManyLines;
    }
    return ReadBudget::Stop::none;
}

qsizetype EditorTextShape::readOnlyLength(QStringView text)
{
    qsizetype lines = 0;
    qsizetype lastLineEnd = -1;
    const qsizetype end = std::min(text.size(), maxReadOnlyChars);
    for (qsizetype i = 0; i < end; ++i) {
        if (!endsParagraph(text.at(i)))
            continue;
        if (text.at(i) == QLatin1Char('\n') && i > 0 && text.at(i - 1) == QLatin1Char('\r')) {
            lastLineEnd = i;
            continue;
        }
        if (++lines >= maxLines)
            return i;
        lastLineEnd = i;
    }
    if (text.size() <= maxReadOnlyChars)
        return text.size();
    if (lastLineEnd > 0)
        return lastLineEnd;
    // One line longer than that: cut, never inside a character.
    return text.at(maxReadOnlyChars - 1).isHighSurrogate() ? maxReadOnlyChars - 1 : maxReadOnlyChars;
}
