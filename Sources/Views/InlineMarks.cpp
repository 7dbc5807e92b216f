#include "InlineMarks.h"

#include <algorithm>

namespace {

struct Item
{
    enum class Kind { text, code, delimiter };
    Kind kind = Kind::text;
    // The text, the code's content, or the delimiter's characters.
    QString text;
    bool canOpen = false;
    bool canClose = false;
    qsizetype partner = -1;
};

bool isLineEnd(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

bool isPunctuation(QChar c)
{
    return c.isPunct() || c.isSymbol();
}

bool isAsciiPunctuation(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60)
        || (u >= 0x7B && u <= 0x7E);
}

qsizetype runLength(QStringView line, qsizetype at)
{
    qsizetype end = at;
    while (end < line.size() && line.at(end) == line.at(at))
        ++end;
    return end - at;
}

// Where the run of `length` backticks that closes a code span opened at
// `from` starts; -1 when none does (the backticks are then text).
qsizetype closingBackticks(QStringView line, qsizetype from, qsizetype length)
{
    for (qsizetype at = from; at < line.size();) {
        if (line.at(at) != u'`') {
            ++at;
            continue;
        }
        const qsizetype run = runLength(line, at);
        if (run == length)
            return at;
        at += run;
    }
    return -1;
}

// One line as text, code spans and the "*", "**" and "_" runs that may open
// or close emphasis, with Markdown's rules for where a run can do which:
// "**" next to a word on the side it faces; "*" and "_" only at a word's
// edge, so that "n*m*k" and "snake_case_name" stay as written.
QList<Item> itemsOf(QStringView line)
{
    QList<Item> items;
    QString pending;
    const auto flush = [&] {
        if (!pending.isEmpty())
            items.append(Item{Item::Kind::text, pending});
        pending.clear();
    };
    // Backtick run lengths with no closing run after where they were sought:
    // none will be found further on either (each search is made once).
    QList<qsizetype> noCloser;
    for (qsizetype i = 0; i < line.size();) {
        const QChar c = line.at(i);
        if (c == u'\\' && i + 1 < line.size() && isAsciiPunctuation(line.at(i + 1))) {
            pending += line.at(i + 1);
            i += 2;
            continue;
        }
        if (c != u'`' && c != u'*' && c != u'_') {
            pending += c;
            ++i;
            continue;
        }
        const qsizetype run = runLength(line, i);
        if (c == u'`') {
            const qsizetype close = noCloser.contains(run) ? -1 : closingBackticks(line, i + run, run);
            if (close < 0) {
                if (!noCloser.contains(run))
                    noCloser.append(run);
                pending += line.mid(i, run);
                i += run;
                continue;
            }
            QStringView content = line.mid(i + run, close - i - run);
            // One space on each side pads a code span that starts or ends with a backtick.
            if (content.size() >= 2 && content.front() == u' ' && content.back() == u' '
                && !content.trimmed().isEmpty())
                content = content.mid(1, content.size() - 2);
            flush();
            items.append(Item{Item::Kind::code, content.toString()});
            i = close + run;
            continue;
        }
        const QChar before = i > 0 ? line.at(i - 1) : QChar(u' ');
        const QChar after = i + run < line.size() ? line.at(i + run) : QChar(u' ');
        const bool left = !after.isSpace() && (!isPunctuation(after) || before.isSpace() || isPunctuation(before));
        const bool right = !before.isSpace() && (!isPunctuation(before) || after.isSpace() || isPunctuation(after));
        Item delimiter{Item::Kind::delimiter, line.mid(i, run).toString()};
        if (c == u'*' && run == 2) {
            delimiter.canOpen = left;
            delimiter.canClose = right;
        } else if (run == 1) {
            delimiter.canOpen = left && !right;
            delimiter.canClose = right && !left;
        }
        if (delimiter.canOpen || delimiter.canClose) {
            flush();
            items.append(delimiter);
        } else {
            pending += delimiter.text;
        }
        i += run;
    }
    flush();

    // A closer takes the nearest open run of its kind; runs of any kind
    // opened after that one stay text.
    QList<qsizetype> open[3]; // "*", "**", "_"
    const auto kindOf = [](const Item &item) { return item.text == u"*" ? 0 : item.text == u"**" ? 1 : 2; };
    for (qsizetype index = 0; index < items.size(); ++index) {
        Item &item = items[index];
        if (item.kind != Item::Kind::delimiter)
            continue;
        QList<qsizetype> &same = open[kindOf(item)];
        if (item.canClose && !same.isEmpty()) {
            const qsizetype at = same.takeLast();
            items[at].partner = index;
            item.partner = at;
            for (QList<qsizetype> &other : open) {
                while (!other.isEmpty() && other.last() > at)
                    other.removeLast();
            }
            continue;
        }
        if (item.canOpen)
            same.append(index);
    }
    return items;
}

void appendLine(InlineMarks::Text &result, QStringView line)
{
    const QList<Item> items = itemsOf(line);
    QList<qsizetype> startOf(items.size(), -1);
    for (qsizetype index = 0; index < items.size(); ++index) {
        const Item &item = items.at(index);
        switch (item.kind) {
        case Item::Kind::text:
            result.plain += item.text;
            break;
        case Item::Kind::code:
            result.spans.append({result.plain.size(), item.text.size(), InlineMarks::Style::code});
            result.plain += item.text;
            break;
        case Item::Kind::delimiter:
            if (item.partner < 0) {
                result.plain += item.text;
            } else if (item.partner > index) {
                startOf[index] = result.plain.size();
            } else {
                const qsizetype start = startOf.at(item.partner);
                result.spans.append({start, result.plain.size() - start,
                                     item.text.size() == 2 ? InlineMarks::Style::bold : InlineMarks::Style::italic});
            }
            break;
        }
    }
}

} // namespace

InlineMarks::Text InlineMarks::parse(const QString &text)
{
    Text result;
    result.plain.reserve(text.size());
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLineEnd(text.at(i)))
            continue;
        appendLine(result, QStringView(text).mid(lineStart, i - lineStart));
        if (i < text.size())
            result.plain += text.at(i);
        lineStart = i + 1;
    }
    std::sort(result.spans.begin(), result.spans.end(),
              [](const Span &a, const Span &b) { return a.start < b.start || (a.start == b.start && a.length > b.length); });
    return result;
}
