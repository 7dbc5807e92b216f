#include "MarkStacks.h"

QString MarkStacks::bounded(const QString &text)
{
    // Marks outside the basic plane come as surrogate pairs and are rare; the
    // ones that stack in practice are all in it.
    int run = 0;
    qsizetype first = -1; // the first mark left out
    for (qsizetype i = 0; i < text.size() && first < 0; ++i) {
        run = text.at(i).isMark() ? run + 1 : 0;
        if (run > maxMarks)
            first = i;
    }
    if (first < 0)
        return text;
    QString result = text.left(first);
    result.reserve(text.size());
    run = maxMarks;
    for (qsizetype i = first; i < text.size(); ++i) {
        const QChar c = text.at(i);
        run = c.isMark() ? run + 1 : 0;
        if (run <= maxMarks)
            result += c;
    }
    return result;
}
