#include "PromptText.h"

#include "TextMetrics.h"

namespace {
// Below the first combining mark every code unit is a character of its own,
// except that CR LF form one.
constexpr char16_t kFirstComplexUnit = 0x0300;
}

bool PromptText::isSimpleRange(QStringView text, qsizetype begin, qsizetype end)
{
    const QChar *data = text.data();
    for (qsizetype i = begin; i < end; ++i) {
        const char16_t unit = data[i].unicode();
        if (unit >= kFirstComplexUnit)
            return false;
        if (unit == u'\r' && i + 1 < end && data[i + 1] == u'\n')
            return false;
    }
    return true;
}

bool PromptText::exceeds(QStringView text, qsizetype limit)
{
    if (text.size() <= limit)
        return false;
    // The last limit units are limit characters and the unit before them starts another.
    if (isSimpleRange(text, text.size() - limit - 1, text.size()))
        return true;
    return TextMetrics::characterCount(text) > limit;
}

QString PromptText::prefix(QStringView text, qsizetype count)
{
    if (count <= 0)
        return {};
    if (text.size() <= count)
        return text.toString();
    if (isSimpleRange(text, 0, count + 1))
        return text.left(count).toString();
    return TextMetrics::prefix(text, count);
}

QString PromptText::suffix(QStringView text, qsizetype count)
{
    if (count <= 0)
        return {};
    if (text.size() <= count)
        return text.toString();
    if (isSimpleRange(text, text.size() - count - 1, text.size()))
        return text.right(count).toString();
    return TextMetrics::suffix(text, count);
}
