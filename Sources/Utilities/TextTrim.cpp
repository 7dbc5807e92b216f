#include "TextTrim.h"

namespace {

template<typename Predicate>
QString trimWith(QStringView text, Predicate isTrimmed)
{
    // Every character trimmed here is in the Basic Multilingual Plane, so
    // surrogate halves are never split.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text.at(begin)))
        ++begin;
    while (end > begin && isTrimmed(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin).toString();
}

} // namespace

bool TextTrim::isWhitespaceOrNewline(QChar c)
{
    // QChar::isSpace covers the separator categories plus U+0009..U+000D and U+0085.
    return c.isSpace();
}

bool TextTrim::isSpaceOrTab(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString TextTrim::whitespaceAndNewlines(QStringView text)
{
    return trimWith(text, isWhitespaceOrNewline);
}

QString TextTrim::spacesAndTabs(QStringView text)
{
    return trimWith(text, isSpaceOrTab);
}

bool TextTrim::isBlank(QStringView text)
{
    for (QChar c : text) {
        if (!isWhitespaceOrNewline(c))
            return false;
    }
    return true;
}
