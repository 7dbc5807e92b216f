#include "TranscriptLineCap.h"

#include "TextMetrics.h"

#include <QLocale>
#include <QRegularExpression>

namespace {

// Each UTF-16 unit's cost in thirds: 3, or 4 in the scripts whose line
// breaking costs a third more for the same length.
constexpr qsizetype budget = TranscriptLineCap::characterLimit * 3;

bool breaksCostMore(char16_t c)
{
    return (c >= 0x0E00 && c <= 0x0E7F)     // Thai
        || (c >= 0x3000 && c <= 0x30FF)     // CJK punctuation, Hiragana and Katakana
        || (c >= 0x3400 && c <= 0x4DBF)     // CJK ideographs, extension A
        || (c >= 0x4E00 && c <= 0x9FFF)     // CJK ideographs
        || (c >= 0xF900 && c <= 0xFAFF);    // CJK compatibility ideographs
}

// Where the budget runs out: the length of the longest start of `text` it
// covers (the whole text when it covers all).
qsizetype coveredLength(const QString &text)
{
    qsizetype spent = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        spent += breaksCostMore(text[i].unicode()) ? 4 : 3;
        if (spent > budget)
            return i;
    }
    return text.size();
}

QString noteFor(qsizetype length)
{
    return QStringLiteral(" (Line cut at %1 characters.)").arg(QLocale(QLocale::English).toString(length));
}

const QRegularExpression &notePattern()
{
    static const QRegularExpression pattern(QStringLiteral(" \\(Line cut at ([0-9]{1,3}(?:,[0-9]{3})*) characters\\.\\)$"));
    return pattern;
}

} // namespace

QString TranscriptLineCap::capped(const QString &text)
{
    if (text.size() <= characterLimit * 3 / 4 || spoken(text).size() < text.size())
        return text;
    const qsizetype covered = coveredLength(text);
    if (covered == text.size())
        return text;
    // Cut between whole characters: never inside an emoji or a letter with its marks.
    return text.left(TextMetrics::wholeCharactersWithin(text, covered)) + noteFor(covered);
}

QString TranscriptLineCap::spoken(const QString &text)
{
    if (text.size() < characterLimit * 3 / 4 - TextMetrics::cutLookBack)
        return text;
    if (!text.endsWith(QStringLiteral(" characters.)")))
        return text;
    const QRegularExpressionMatch note = notePattern().match(text);
    if (!note.hasMatch())
        return text;
    // Only a cut leaves the note at about the length it names (less where
    // the cut fell before an emoji, which goes whole).
    const qsizetype named = QLocale(QLocale::English).toLongLong(note.captured(1));
    const qsizetype kept = note.capturedStart();
    if (kept <= named && kept >= named - TextMetrics::cutLookBack && named <= characterLimit)
        return text.left(kept);
    return text;
}
