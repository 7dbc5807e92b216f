#include "WordTokenizer.h"

#include "TextMetrics.h"

#include <QChar>

bool WordTokenizer::isWordCodePoint(char32_t codePoint)
{
    return QChar::isLetterOrNumber(codePoint) || QChar::isMark(codePoint);
}

QStringList WordTokenizer::words(const QString &text, int minimumCharacters)
{
    const QString lower = text.toLower();
    QStringList result;
    const qsizetype length = lower.size();
    const QChar *data = lower.constData();
    qsizetype start = -1;

    auto flush = [&](qsizetype end) {
        if (start < 0)
            return;
        const qsizetype units = end - start;
        // A piece never has more user-perceived characters than UTF-16 units, and
        // plain ASCII has exactly one per unit: only other text needs the count.
        if (units >= minimumCharacters) {
            bool ascii = true;
            for (qsizetype i = start; i < end && ascii; ++i)
                ascii = data[i].unicode() < 0x80;
            const QString piece = lower.mid(start, units);
            if (ascii || TextMetrics::characterCount(piece) >= minimumCharacters)
                result.append(piece);
        }
        start = -1;
    };

    for (qsizetype i = 0; i < length;) {
        char32_t codePoint = data[i].unicode();
        qsizetype width = 1;
        if (data[i].isHighSurrogate() && i + 1 < length && data[i + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(data[i], data[i + 1]);
            width = 2;
        }
        // ASCII fast path: the common case in transcripts and packs.
        const bool word = codePoint < 0x80
                ? ((codePoint >= 'a' && codePoint <= 'z') || (codePoint >= '0' && codePoint <= '9')
                   || (codePoint >= 'A' && codePoint <= 'Z'))
                : isWordCodePoint(codePoint);
        if (word) {
            if (start < 0)
                start = i;
        } else {
            flush(i);
        }
        i += width;
    }
    flush(length);
    return result;
}
