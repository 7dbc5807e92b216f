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

// Where the editor may wrap whatever Qt's line breaking says: at a space,
// a tab and every paragraph end, but not at a no-break space.
bool breaksAnyway(QChar c)
{
    return c.isSpace() && c.decompositionTag() != QChar::NoBreak;
}

// The runs without a break opportunity longer than a line, as the editor
// finds them: between two of Qt's line-break boundaries, and ended by every
// space and paragraph end besides (Qt 6.4's finder gives no boundary after a
// space or a line end that follows a number, as in "2026-01-15\n2026-01-16",
// where the editor breaks all the same); false at the first run longer than
// `maxRun`.
bool findLongRuns(QStringView text, qsizetype maxRun, QList<Run> &longRuns)
{
    if (text.size() <= EditorTextShape::unbrokenRunFrom)
        return true;
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    qsizetype runStart = 0;
    const auto endRun = [&](qsizetype end) {
        if (end - runStart > maxRun)
            return false;
        if (end - runStart > EditorTextShape::unbrokenRunFrom)
            longRuns.append({runStart, end});
        return true;
    };
    qsizetype nextBreak = breaks.toNextBoundary();
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (at == nextBreak) {
            if (!endRun(at))
                return false;
            runStart = at;
            nextBreak = breaks.toNextBoundary();
        }
        // The spaces a break follows are not part of the run.
        if (breaksAnyway(text.at(at))) {
            if (!endRun(at))
                return false;
            runStart = at + 1;
        }
    }
    return endRun(text.size());
}

// Walks the text a code point at a time with its layout weight.
class WeighedText
{
public:
    WeighedText(QStringView text, const QList<Run> &longRuns)
        : m_text(text)
        , m_longRuns(longRuns)
    {
    }
    // The weight of the code point at `i`, which moves past it.
    int take(qsizetype &i)
    {
        while (m_run < m_longRuns.size() && m_longRuns.at(m_run).end <= i)
            ++m_run;
        const bool unbroken = m_run < m_longRuns.size() && m_longRuns.at(m_run).start <= i;
        char32_t codePoint = m_text.at(i).unicode();
        if (m_text.at(i).isHighSurrogate() && i + 1 < m_text.size() && m_text.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(m_text.at(i), m_text.at(i + 1));
            ++i;
        }
        ++i;
        return unbroken ? EditorTextShape::unbrokenWeight : EditorTextShape::weightOf(codePoint);
    }

private:
    QStringView m_text;
    const QList<Run> &m_longRuns;
    qsizetype m_run = 0;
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
    if (!findLongRuns(text, maxRunChars, longRuns))
        return ReadBudget::Stop::wordTooLong;
    WeighedText weighed(text, longRuns);
    qsizetype lines = 0;
    qint64 cost = 0;
    for (qsizetype i = 0; i <= text.size();) {
        if (i < text.size() && !endsParagraph(text.at(i))) {
            cost += weighed.take(i);
            continue;
        }
        if (cost > maxLineCost)
            return ReadBudget::Stop::lineTooLong;
        cost = 0;
        // "\r\n" is one line end.
        if (!(i > 0 && i < text.size() && text.at(i) == QLatin1Char('\n') && text.at(i - 1) == QLatin1Char('\r'))
            && ++lines > maxLines)
            return ReadBudget::Stop::tooManyLines;
        ++i;
    }
    return ReadBudget::Stop::none;
}

qsizetype EditorTextShape::readOnlyLength(QStringView text)
{
    const QStringView considered = text.first(std::min(text.size(), maxReadOnlyChars));
    QList<Run> longRuns;
    findLongRuns(considered, considered.size(), longRuns);
    WeighedText weighed(considered, longRuns);
    qsizetype lines = 0;
    qsizetype lastLineEnd = -1;
    qint64 cost = 0;
    for (qsizetype i = 0; i < considered.size();) {
        if (!endsParagraph(considered.at(i))) {
            const qsizetype at = i;
            cost += weighed.take(i);
            // A paragraph that costs more to lay out ends the part there.
            if (cost > maxReadOnlyLineCost)
                return at;
            continue;
        }
        cost = 0;
        const bool crlf = considered.at(i) == QLatin1Char('\n') && i > 0 && considered.at(i - 1) == QLatin1Char('\r');
        if (!crlf && ++lines >= maxLines)
            return i;
        lastLineEnd = i;
        ++i;
    }
    if (text.size() <= maxReadOnlyChars)
        return text.size();
    if (lastLineEnd > 0)
        return lastLineEnd;
    // One line longer than that: cut, never inside a character.
    return text.at(maxReadOnlyChars - 1).isHighSurrogate() ? maxReadOnlyChars - 1 : maxReadOnlyChars;
}
