#include "FileNameCut.h"

#include <QTextBoundaryFinder>

namespace {

void chopTrailingSpace(QString &text)
{
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
}

} // namespace

QString FileNameCut::atWordBoundary(const QString &text, qsizetype length)
{
    if (length >= text.size())
        return text;
    if (length <= 0)
        return QString();
    // Words as Unicode finds them: "Résumé" with a combining accent, "don't"
    // and "3.5" are one word each; a space, a dash or an emoji is not a word.
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    words.setPosition(length);
    qsizetype end = length;
    if (!words.isAtBoundary()) {
        const qsizetype wordStart = words.toPreviousBoundary();
        if (wordStart > 0)
            end = wordStart;
    }
    QString cut = text.left(end);
    chopTrailingSpace(cut);
    // Nothing but white space before the one long word: it is cut where it must be.
    if (cut.isEmpty())
        cut = text.left(length);
    return cut;
}
