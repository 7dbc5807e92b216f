#include "MarkStacks.h"

namespace {

// The length in UTF-16 units of the character at `i`, and whether it is a
// combining mark: a mark outside the basic plane (musical stems, Kharoshthi
// and Brahmi signs) comes as a surrogate pair and counts as one mark.
struct Character
{
    qsizetype length = 1;
    bool isMark = false;
};

Character characterAt(const QString &text, qsizetype i)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return {2, QChar::isMark(QChar::surrogateToUcs4(c, text.at(i + 1)))};
    return {1, c.isMark()};
}

} // namespace

QString MarkStacks::bounded(const QString &text)
{
    int run = 0;
    qsizetype first = -1; // where the first mark left out starts
    for (qsizetype i = 0; i < text.size();) {
        const Character character = characterAt(text, i);
        run = character.isMark ? run + 1 : 0;
        if (run > maxMarks) {
            first = i;
            break;
        }
        i += character.length;
    }
    if (first < 0)
        return text;
    QString result = text.left(first);
    result.reserve(text.size());
    run = maxMarks;
    for (qsizetype i = first; i < text.size();) {
        const Character character = characterAt(text, i);
        run = character.isMark ? run + 1 : 0;
        if (run <= maxMarks)
            result.append(QStringView(text).mid(i, character.length));
        i += character.length;
    }
    return result;
}
