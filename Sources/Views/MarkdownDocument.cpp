#include "MarkdownDocument.h"

#include "EmojiObject.h"
#include "LongRuns.h"
#include "MarkStacks.h"
#include "TagsAsText.h"
#include "TextTrim.h"
#include "Theme.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// Deeper nesting still renders, at the deepest indent: thousands of quote or
// list markers must not turn into thousands of indent steps.
constexpr int maxIndentLevel = 8;
constexpr qreal quoteIndent = 14;
// Tables are bounded by their cells as cmark-gfm pads them (every row as wide
// as its header), over the whole answer: the parser builds every padded cell
// before anything shows, and Qt lays a text table out cell by cell (32 x 30
// cells take about 40 ms).
// A delimiter row of more columns never reaches the parser as one.
constexpr int maxTableColumns = 32;
// A row of a table holds at most its header's cells; a line of more, near a
// delimiter row, keeps its table from being parsed as one (the parser splits
// a row in time that grows with the square of its cells: 6,000 pipes in one
// row take 80 ms). Twice the columns a table may have leaves room for pipes
// written inside cells.
constexpr qint64 maxRowCells = 2 * maxTableColumns;
// The cells of all the tables an answer lays out as tables, counted by what
// their layout costs. Qt lays a text table out cell by cell, several passes a
// cell, at every width, so the cost follows the cells, their text and the
// table's width; rows of the same cells cost about the same however many.
// Set as the advice, laid out at three widths and painted
// (Views/TableCost/ROWSxCOLUMNS/CHARACTERS, least CPU time of seven runs, in
// three runs at loads of 15-21 on 8 cores, which vary by a fifth): 1,000
// cells of four letters in 10 columns take 98-100 ms (500 x 2: 68-79 ms,
// 200 x 5: 86-101 ms), the same in 20 columns 97-116 ms and 992 in 32
// columns 122-148 ms; 510 cells of 30 characters take 90-119 ms. So a cell
// counts 1, and 1/24 more for each character past its fourth; and a table
// wider than 10 columns counts up to 45% more at 32 columns. An answer's usual
// tables (a 20 x 10 price list and a 12 x 8 summary) count about 330. The
// rows of a table past what its earlier tables left are not laid out: one
// line under those that fit says how many are left out.
constexpr qint64 tableCellBudget = 1000;
// A cell's count in 1/24ths, and a row's in hundredths of that.
constexpr qint64 cellUnit = 24;
constexpr qint64 freeCellCharacters = 4;
qint64 widthPercent(qint64 columns)
{
    return columns <= 10 ? 100 : 100 + (columns - 10) * 45 / 22;
}
// The spans of inline formatting (emphasis, strong, strike-through, code,
// links, images) an answer shows formatted; later ones show as plain text,
// their words intact. Qt lays a line out and draws it one run of a format at
// a time: a storm of "~~a" is thousands of runs, each shaped and drawn on its
// own, at every width. An answer at the length cap dense with formats (each
// line a bold lead-in, emphasis, code, a link and a strike-through) has about
// 530; a thousand spans cost a tenth of the time an answer may take.
constexpr qint64 formattedSpanBudget = 1000;
// The cells the parser may build for an answer's tables, as the text shows
// them before parsing (see parseWithoutCostlyTables); a table over what remains
// stays the text it was written as.
constexpr qint64 parsedCellBudget = 8000;

struct NodeDeleter
{
    void operator()(cmark_node *node) const { cmark_node_free(node); }
};
using NodePointer = std::unique_ptr<cmark_node, NodeDeleter>;

NodePointer parse(const QByteArray &utf8, bool extensions = true)
{
    cmark_gfm_core_extensions_ensure_registered();
    cmark_parser *parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    for (const char *name : {"table", "strikethrough", "autolink", "tagfilter", "tasklist"}) {
        cmark_syntax_extension *extension = extensions ? cmark_find_syntax_extension(name) : nullptr;
        if (extension)
            cmark_parser_attach_syntax_extension(parser, extension);
    }
    cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
    NodePointer root(cmark_parser_finish(parser));
    cmark_parser_free(parser);
    return root;
}

// A text as cmark reads it, line by line: a line ends at "\n", "\r" or "\r\n".
class SourceLines
{
public:
    explicit SourceLines(const QByteArray &utf8)
        : m_text(utf8)
    {
        qsizetype start = 0;
        for (qsizetype index = 0; index < utf8.size(); ++index) {
            if (utf8[index] != '\n' && utf8[index] != '\r')
                continue;
            m_lines.append({start, index - start});
            if (utf8[index] == '\r' && index + 1 < utf8.size() && utf8[index + 1] == '\n')
                ++index;
            start = index + 1;
        }
        if (start < utf8.size())
            m_lines.append({start, utf8.size() - start});
    }

    qsizetype count() const { return m_lines.size(); }
    // The line's text without its end; lines count from 0 (cmark's from 1).
    QByteArrayView line(qsizetype index) const
    {
        return QByteArrayView(m_text).sliced(m_lines[index].first, m_lines[index].second);
    }
    qsizetype start(qsizetype index) const { return m_lines[index].first; }

private:
    QByteArrayView m_text;
    QList<QPair<qsizetype, qsizetype>> m_lines; // offset and length
};

// A blank line to cmark: nothing but spaces and tabs (a vertical tab or form
// feed is text to its block parser).
bool isBlank(QByteArrayView line)
{
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// What cmark-gfm's table scanner counts as a space.
bool isTableSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

struct DelimiterRow
{
    qsizetype marker = -1; // offset of its first ':' or '-' in the line
    int columns = 0;       // 0: not a delimiter row
};

// A line as cmark-gfm's table scanner reads a delimiter row ("|---|:-:|"):
// an optional pipe, markers (`space* :? -+ :? space*`) between pipes, an
// optional last pipe and spaces. Container marks (quote markers, indents) may
// come first; a line that opens a list item ("- ") is never one.
DelimiterRow delimiterRow(QByteArrayView line)
{
    const qsizetype size = line.size();
    qsizetype index = 0;
    while (index < size && (line[index] == ' ' || line[index] == '\t' || line[index] == '>'))
        ++index;
    if (index + 1 < size && line[index] == '-' && (line[index + 1] == ' ' || line[index + 1] == '\t'))
        return {};
    DelimiterRow row;
    if (index < size && line[index] == '|')
        ++index;
    for (;;) {
        while (index < size && isTableSpace(line[index]))
            ++index;
        const qsizetype first = index;
        if (index < size && line[index] == ':')
            ++index;
        if (index == size || line[index] != '-')
            return {};
        while (index < size && line[index] == '-')
            ++index;
        if (index < size && line[index] == ':')
            ++index;
        while (index < size && isTableSpace(line[index]))
            ++index;
        if (row.marker < 0)
            row.marker = first;
        ++row.columns;
        if (index == size)
            return row;
        if (line[index] != '|')
            return {};
        ++index;
        qsizetype rest = index;
        while (rest < size && isTableSpace(line[rest]))
            ++rest;
        if (rest == size)
            return row;
    }
}

// The lines of code and HTML blocks (from 1, as cmark counts), which keep their text as written.
QList<QPair<int, int>> verbatimLines(cmark_node *root)
{
    QList<QPair<int, int>> verbatim;
    cmark_iter *iter = cmark_iter_new(root);
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        cmark_node *node = cmark_iter_get_node(iter);
        const cmark_node_type type = cmark_node_get_type(node);
        if (event == CMARK_EVENT_ENTER && (type == CMARK_NODE_CODE_BLOCK || type == CMARK_NODE_HTML_BLOCK))
            verbatim.append({cmark_node_get_start_line(node), cmark_node_get_end_line(node)});
    }
    cmark_iter_free(iter);
    return verbatim;
}

// The ranges come in the text's order and never overlap (code and HTML blocks hold no blocks).
bool isVerbatim(const QList<QPair<int, int>> &verbatim, int line)
{
    const auto after = std::upper_bound(verbatim.cbegin(), verbatim.cend(), line,
                                        [](int value, const QPair<int, int> &range) { return value < range.first; });
    return after != verbatim.cbegin() && line <= std::prev(after)->second;
}

QByteArray withEscapes(const QByteArray &utf8, const QList<qsizetype> &offsets)
{
    QByteArray escaped = utf8;
    for (auto it = offsets.crbegin(); it != offsets.crend(); ++it)
        escaped.insert(*it, '\\');
    return escaped;
}

// cmark-gfm pads every row of a table to its header's width while parsing, so
// a few KB of short rows under a wide header cost the width times the rows in
// cells before anything can be shown; and it splits each row (the header
// too) into cells in time that grows with the square of the row's pipes. A
// delimiter row of more columns than a table may have, next to a row of more
// cells than one may have, or of a table whose rows may cost more than
// remains of the answer's parsing budget, is escaped first ("\-" shows as
// "-"): its lines stay plain text and the parse stays linear. The estimate
// counts each row's own cells as well as the padding, from every line up to
// the next blank one (a table's rows are at most those lines) and the
// paragraph lines before it (its header), so it never falls short. Code and
// HTML blocks keep their text as written. The text parsed is returned in
// `parsed`.
NodePointer parseWithoutCostlyTables(const QByteArray &utf8, QByteArray &parsed)
{
    parsed = utf8;
    const SourceLines lines(utf8);
    struct Candidate
    {
        int line; // from 0
        DelimiterRow row;
    };
    QList<Candidate> candidates;
    // A table needs a paragraph line (its header) just before its delimiter
    // row; one column is never padded.
    for (qsizetype line = 1; line < lines.count(); ++line) {
        const QByteArrayView text = lines.line(line);
        if (!text.contains('|') || isBlank(lines.line(line - 1)))
            continue;
        const DelimiterRow row = delimiterRow(text);
        if (row.columns > 1)
            candidates.append({int(line), row});
    }
    if (candidates.isEmpty())
        return parse(utf8);

    // Without the table extension the parse is linear; it tells which lines are code.
    const QList<QPair<int, int>> plainVerbatim = verbatimLines(parse(utf8, false).get());
    const size_t count = size_t(lines.count());
    // Where the next blank line (or the end) is, and the last blank line
    // before (or -1), for every line.
    std::vector<int> nextBlank(count + 1, int(count));
    for (qsizetype line = lines.count() - 1; line >= 0; --line)
        nextBlank[size_t(line)] = isBlank(lines.line(line)) ? int(line) : nextBlank[size_t(line) + 1];
    std::vector<int> previousBlank(count, -1);
    for (size_t line = 0; line < count; ++line)
        previousBlank[line] = isBlank(lines.line(qsizetype(line))) ? int(line) : line > 0 ? previousBlank[line - 1] : -1;
    // Sums over the lines before each line: the cells the parser may split
    // each into (one more than its pipes), and how many have more than a row may.
    std::vector<qint64> cellsBefore(count + 1, 0);
    std::vector<int> longRowsBefore(count + 1, 0);
    for (size_t line = 0; line < count; ++line) {
        const qint64 cells = lines.line(qsizetype(line)).count('|') + 1;
        cellsBefore[line + 1] = cellsBefore[line] + cells;
        longRowsBefore[line + 1] = longRowsBefore[line] + (cells > maxRowCells ? 1 : 0);
    }
    QList<Candidate> escapes;
    qint64 remaining = parsedCellBudget;
    for (const Candidate &candidate : std::as_const(candidates)) {
        if (isVerbatim(plainVerbatim, candidate.line + 1))
            continue;
        const size_t first = size_t(previousBlank[size_t(candidate.line)] + 1); // the header's paragraph
        const size_t end = size_t(nextBlank[size_t(candidate.line) + 1]);
        const qint64 rows = qint64(end) - (candidate.line + 1);
        const qint64 cells = rows * candidate.row.columns + (cellsBefore[end] - cellsBefore[first]);
        const bool longRow = longRowsBefore[end] - longRowsBefore[first] > 0;
        if (candidate.row.columns > maxTableColumns || longRow || cells > remaining)
            escapes.append(candidate);
        else
            remaining -= cells;
    }
    while (!escapes.isEmpty()) {
        QList<qsizetype> offsets;
        for (const Candidate &escape : std::as_const(escapes))
            offsets.append(lines.start(escape.line) + escape.row.marker);
        parsed = withEscapes(utf8, offsets);
        NodePointer root = parse(parsed);
        // A line the parse without tables took for text may be code once a
        // table ends before it (an indented line after a table): there the
        // escape would show. Leaving a code line as written changes no block.
        const QList<QPair<int, int>> verbatim = verbatimLines(root.get());
        const qsizetype before = escapes.size();
        escapes.removeIf([&](const Candidate &escape) { return isVerbatim(verbatim, escape.line + 1); });
        if (escapes.size() == before)
            return root;
    }
    parsed = utf8;
    return parse(utf8);
}

bool isType(cmark_node *node, const char *name)
{
    const char *type = cmark_node_get_type_string(node);
    return type && std::strcmp(type, name) == 0;
}

QString literal(cmark_node *node)
{
    const char *text = cmark_node_get_literal(node);
    return text ? QString::fromUtf8(text) : QString();
}

using TableSet = std::unordered_set<cmark_node *>;
using NodeSet = std::unordered_set<cmark_node *>;

// Whether an inline node starts a span of its own format.
bool isFormattedSpan(cmark_node *node)
{
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_EMPH:
    case CMARK_NODE_STRONG:
    case CMARK_NODE_CODE:
    case CMARK_NODE_LINK:
    case CMARK_NODE_IMAGE:
        return true;
    default:
        return isType(node, "strikethrough");
    }
}

// The formatted spans past the answer's budget, in the text's order; tables
// shown as text or left out show no formats and spend none of it.
NodeSet spansShownPlain(cmark_node *root, const TableSet &tablesAsText, const TableSet &tablesLeft)
{
    NodeSet plain;
    qint64 spans = 0;
    cmark_iter *iter = cmark_iter_new(root);
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        if (event != CMARK_EVENT_ENTER)
            continue;
        cmark_node *node = cmark_iter_get_node(iter);
        if (tablesAsText.count(node) || tablesLeft.count(node)) {
            cmark_iter_reset(iter, node, CMARK_EVENT_EXIT);
            continue;
        }
        if (isFormattedSpan(node) && ++spans > formattedSpanBudget)
            plain.insert(node);
    }
    cmark_iter_free(iter);
    return plain;
}

// How an answer's tables show: those in no part are laid out whole.
struct TablePlan
{
    TableSet asText; // wider than a table may be: shown as text, one row a line
    // Laid out as tables down to the row given (the header counts); a line
    // under each says how many rows follow that are not laid out.
    std::unordered_map<cmark_node *, int> cut;
    TableSet left; // past the budget: a line in its place says so
};

QString cellText(cmark_node *cell);

// What a row of a table with `columns` columns counts against the budget
// (see tableCellBudget), in 1/100 of cellUnit; the parser padded it to the
// header's width.
qint64 rowCost(cmark_node *row, qint64 columns)
{
    qint64 cost = 0;
    for (cmark_node *cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell))
        cost += cellUnit + std::max<qint64>(0, cellText(cell).size() - freeCellCharacters);
    return cost * widthPercent(columns);
}

// In the text's order, each table is laid out as one while its cells, as the
// parser padded them, fit in what the answer's earlier tables left of the
// budget; a table that does not fit whole keeps as many rows as do fit, the
// header and one row at least, or gives way to a line that says so.
TablePlan tablesShownAsText(cmark_node *root)
{
    TablePlan plan;
    qint64 remaining = tableCellBudget * cellUnit * 100;
    cmark_iter *iter = cmark_iter_new(root);
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        cmark_node *node = cmark_iter_get_node(iter);
        if (event != CMARK_EVENT_ENTER || !isType(node, "table"))
            continue;
        cmark_iter_reset(iter, node, CMARK_EVENT_EXIT);
        const qint64 columns = cmark_gfm_extensions_get_table_columns(node);
        if (columns > maxTableColumns) {
            plan.asText.insert(node);
            continue;
        }
        qint64 rows = 0;
        qint64 fitting = 0;
        qint64 fittingCost = 0;
        for (cmark_node *row = cmark_node_first_child(node); row; row = cmark_node_next(row), ++rows) {
            if (fitting < rows)
                continue;
            const qint64 cost = rowCost(row, columns);
            if (fittingCost + cost <= remaining) {
                fittingCost += cost;
                ++fitting;
            }
        }
        if (fitting < std::min<qint64>(rows, 2)) {
            plan.left.insert(node);
            continue;
        }
        if (rows > fitting)
            plan.cut[node] = int(fitting);
        remaining -= fittingCost;
    }
    cmark_iter_free(iter);
    return plan;
}

// The number an ordered list item is written with (cmark keeps only its
// list's first), read where the item starts in the text parsed.
std::optional<int> writtenNumber(cmark_node *item, const SourceLines &lines)
{
    const qsizetype line = cmark_node_get_start_line(item) - 1;
    const qsizetype column = cmark_node_get_start_column(item) - 1;
    if (line < 0 || line >= lines.count() || column < 0)
        return std::nullopt;
    const QByteArrayView text = lines.line(line);
    int number = 0;
    qsizetype index = column;
    // A list marker has at most nine digits.
    for (; index < text.size() && index - column < 9 && text[index] >= '0' && text[index] <= '9'; ++index)
        number = number * 10 + (text[index] - '0');
    if (index == column)
        return std::nullopt;
    return number;
}

bool isLineBreakTag(const char *literal)
{
    static const QRegularExpression lineBreak(QStringLiteral("^<br\\s*/?>$"), QRegularExpression::CaseInsensitiveOption);
    return literal && lineBreak.match(QString::fromUtf8(literal)).hasMatch();
}

// The text of a cell: its words, code, raw HTML as written, link and image texts.
QString cellText(cmark_node *cell)
{
    QString text;
    cmark_iter *iter = cmark_iter_new(cell);
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        if (event != CMARK_EVENT_ENTER)
            continue;
        cmark_node *node = cmark_iter_get_node(iter);
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
            text += literal(node);
            break;
        case CMARK_NODE_HTML_INLINE:
            text += isLineBreakTag(cmark_node_get_literal(node)) ? QStringLiteral(" ") : literal(node);
            break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            text += QLatin1Char(' ');
            break;
        default:
            break;
        }
    }
    cmark_iter_free(iter);
    return text;
}

int tableRowCount(cmark_node *table)
{
    int rows = 0;
    for (cmark_node *row = cmark_node_first_child(table); row; row = cmark_node_next(row))
        ++rows;
    return rows;
}

// Rows of a table as text, from `first` to the table's end: one line per row,
// its cells between " | ". The empty cells that end a row are left out, so
// the parser's padding adds nothing.
QString rowsText(cmark_node *first)
{
    QStringList lines;
    for (cmark_node *row = first; row; row = cmark_node_next(row)) {
        QStringList cells;
        qsizetype filled = 0;
        for (cmark_node *cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell)) {
            if (!cmark_node_first_child(cell)) {
                cells.append(QString());
                continue;
            }
            cells.append(cellText(cell));
            if (!cells.constLast().isEmpty())
                filled = cells.size();
        }
        cells.resize(filled);
        lines.append(cells.join(QStringLiteral(" | ")));
    }
    return lines.join(QChar::LineSeparator);
}

QString tableText(cmark_node *table)
{
    return rowsText(cmark_node_first_child(table));
}

void appendField(QByteArray &out, const char *text)
{
    if (text)
        out.append(text);
    out.append('\x1f');
}

// The tree of an answer whose raw HTML shows as text (see TagsAsText).
NodePointer parseAnswer(const QString &markdown, QByteArray &parsed)
{
    const TagsAsText::Shielded shielded = TagsAsText::shield(markdown);
    NodePointer root = parseWithoutCostlyTables(shielded.markdown.toUtf8(), parsed);
    TagsAsText::restore(root.get(), shielded.standIn);
    return root;
}

// An answer as parsed: its tree, the text the parser read (where list items
// are written with their numbers) and which of its tables show as text.
struct ParsedAnswer
{
    explicit ParsedAnswer(const QString &markdown)
        : root(parseAnswer(markdown, text))
        , lines(text)
        , tables(tablesShownAsText(root.get()))
        , asText(tables.asText)
        , plainSpans(spansShownPlain(root.get(), asText, tables.left))
    {
    }

    // The rows of a table laid out as one; -1 when it is laid out whole.
    int tableRows(cmark_node *table) const
    {
        const auto found = tables.cut.find(table);
        return found == tables.cut.end() ? -1 : found->second;
    }

    QByteArray text; // filled by the parse, before the lines are read
    NodePointer root;
    SourceLines lines;
    TablePlan tables;
    const TableSet &asText;
    NodeSet plainSpans; // formatted spans that show as plain text
};

// Everything of a top-level block that its rendering reads (kinds, texts,
// resolved link targets, levels, list and table shapes, item numbers, task
// marks, tables shown as text), written flat in one pass: a link definition
// arriving later changes the signature of the blocks it affects, and deep
// nesting costs no more than its length. Whether a table shows as text
// depends on the tables before it, whose blocks' signatures come first.
QByteArray signature(cmark_node *node, const ParsedAnswer &answer, bool withChildren = true)
{
    QByteArray result;
    cmark_iter *iter = cmark_iter_new(node);
    for (cmark_event_type event = cmark_iter_next(iter); event != CMARK_EVENT_DONE; event = cmark_iter_next(iter)) {
        cmark_node *current = cmark_iter_get_node(iter);
        if (!withChildren && current != node)
            break;
        if (event == CMARK_EVENT_EXIT) {
            result.append('\x1d');
            continue;
        }
        appendField(result, cmark_node_get_type_string(current));
        if (answer.asText.count(current)) {
            // Its text is all that renders of it; its cells are never visited one by one.
            result.append(tableText(current).toUtf8());
            result.append('\x1d');
            cmark_iter_reset(iter, current, CMARK_EVENT_EXIT);
            continue;
        }
        if (answer.tables.left.count(current)) {
            // Only its number of rows shows, in the line that stands for it.
            result.append('l').append(QByteArray::number(tableRowCount(current)));
            result.append('\x1d');
            cmark_iter_reset(iter, current, CMARK_EVENT_EXIT);
            continue;
        }
        if (answer.plainSpans.count(current))
            result.append('p');
        appendField(result, cmark_node_get_literal(current));
        appendField(result, cmark_node_get_url(current));
        appendField(result, cmark_node_get_title(current));
        appendField(result, cmark_node_get_fence_info(current));
        result.append(char('0' + cmark_node_get_heading_level(current)));
        result.append(char('0' + cmark_node_get_list_type(current)));
        result.append(char('0' + cmark_node_get_list_delim(current)));
        result.append(char('0' + cmark_node_get_list_tight(current)));
        result.append(QByteArray::number(cmark_node_get_list_start(current)));
        if (cmark_node_get_type(current) == CMARK_NODE_ITEM)
            result.append(QByteArray::number(writtenNumber(current, answer.lines).value_or(-1)));
        if (isType(current, "table_row"))
            result.append(cmark_gfm_extensions_get_table_row_is_header(current) ? 'h' : '-');
        if (isType(current, "tasklist"))
            result.append(cmark_gfm_extensions_get_tasklist_item_checked(current) ? 'x' : '-');
        if (isType(current, "table")) {
            const uint16_t columns = cmark_gfm_extensions_get_table_columns(current);
            result.append(QByteArray::number(columns));
            result.append('r').append(QByteArray::number(answer.tableRows(current)));
            if (const uint8_t *alignments = cmark_gfm_extensions_get_table_alignments(current))
                result.append(reinterpret_cast<const char *>(alignments), columns);
        }
        result.append('\x1e');
    }
    cmark_iter_free(iter);
    return result;
}

QColor withOpacity(QColor color, qreal factor)
{
    color.setAlphaF(float(color.alphaF() * factor));
    return color;
}

// The document always ends in an empty block of no height, which the next
// top-level block takes over: earlier blocks are never split or touched, and a
// table or code block is never preceded by a visible empty line.
QTextBlockFormat collapsedFormat()
{
    QTextBlockFormat format;
    format.setLineHeight(0, QTextBlockFormat::FixedHeight);
    return format;
}

// Writes top-level blocks at the end of the document.
class BlockWriter
{
public:
    BlockWriter(QTextDocument *document, const MarkdownStyle &style, const ParsedAnswer &answer, bool &tailAvailable)
        : m_document(document)
        , m_style(style)
        , m_answer(answer)
        , m_cursor(document)
        , m_available(tailAvailable)
    {
        m_cursor.movePosition(QTextCursor::End);
    }

    QTextCursor &cursor() { return m_cursor; }

    struct ListLevel
    {
        QTextListFormat format;
        bool tight = false;
        // An ordered list writes its numbers as text, each item the number it
        // is written with: Qt 6.4's lists count from 1, and only the blocks
        // that carry a number.
        bool ordered = false;
        int nextNumber = 1;
        char delimiter = '.';
        // How much further right than its indent steps the list's text starts
        // (its own and its enclosing lists' room for wide numbers).
        qreal margin = 0;
    };
    // How `list` shows, entered where the writer stands (its enclosing lists
    // and quotes).
    ListLevel listLevel(cmark_node *list) const
    {
        ListLevel level;
        const int depth = std::min<int>(int(m_lists.size()) + 1, maxIndentLevel);
        level.format.setIndent(depth);
        level.margin = listMargin();
        if (cmark_node_get_list_type(list) == CMARK_ORDERED_LIST) {
            level.ordered = true;
            level.nextNumber = cmark_node_get_list_start(list);
            level.delimiter = cmark_node_get_list_delim(list) == CMARK_PAREN_DELIM ? ')' : '.';
            // Room for the widest number ("2019. "), which hangs left of
            // the items' text: an indent step may be narrower. Deeper
            // than the deepest indent, the text moves no further.
            if (int(m_lists.size()) < maxIndentLevel) {
                qreal widest = 0;
                int number = level.nextNumber;
                for (cmark_node *item = cmark_node_first_child(list); item; item = cmark_node_next(item)) {
                    number = writtenNumber(item, m_answer.lines).value_or(number);
                    widest = std::max(widest, markerWidth(markerText(number++, level.delimiter)));
                }
                level.margin += std::max<qreal>(0, widest - m_document->indentWidth());
            }
        } else {
            static const QTextListFormat::Style bullets[] = {
                QTextListFormat::ListDisc, QTextListFormat::ListCircle, QTextListFormat::ListSquare};
            level.format.setStyle(bullets[(depth - 1) % 3]);
        }
        level.tight = cmark_node_get_list_tight(list);
        return level;
    }

    // One item of a top-level list shown as `level`, numbered `number` when
    // the list is ordered: the list's other items are written on their own.
    void writeItem(const ListLevel &level, cmark_node *item, int number)
    {
        m_lists.push_back(level);
        m_lists.back().nextNumber = number;
        write(item);
        m_lists.pop_back();
    }

    void write(cmark_node *block)
    {
        cmark_iter *iter = cmark_iter_new(block);
        for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
            cmark_node *node = cmark_iter_get_node(iter);
            if (!isInline(node))
                flushText();
            if (event == CMARK_EVENT_ENTER && m_answer.asText.count(node)) {
                textTable(node);
                cmark_iter_reset(iter, node, CMARK_EVENT_EXIT);
                continue;
            }
            if (event == CMARK_EVENT_ENTER && m_answer.tables.left.count(node)) {
                tableNote(QStringLiteral("(A table of %1 rows is not shown: the answer's tables are more than the "
                                         "overlay lays out at once. Copy the answer for all of it.)")
                              .arg(tableRowCount(node)));
                cmark_iter_reset(iter, node, CMARK_EVENT_EXIT);
                continue;
            }
            if (event == CMARK_EVENT_ENTER && m_table && m_rowLimit >= 0 && m_row + 1 >= m_rowLimit
                && (isType(node, "table_row") || isType(node, "table_header"))) {
                // The rows past the table's share of the budget are left out; a line says so.
                m_rowsLeft = 0;
                for (cmark_node *row = node; row; row = cmark_node_next(row))
                    ++m_rowsLeft;
                cmark_node *table = cmark_node_parent(node);
                cmark_iter_reset(iter, table, CMARK_EVENT_EXIT);
                handle(table, false);
                continue;
            }
            handle(node, event == CMARK_EVENT_ENTER);
        }
        cmark_iter_free(iter);
        flushText();
        m_cursor.movePosition(QTextCursor::End);
        if (m_available) {
            m_cursor.setBlockFormat(collapsedFormat());
            m_cursor.setBlockCharFormat(QTextCharFormat());
        } else {
            m_cursor.insertBlock(collapsedFormat(), QTextCharFormat());
            m_available = true;
        }
    }

private:
    struct ItemLevel
    {
        bool firstBlock = true;
        std::optional<bool> checked; // a task list item
        QString marker;              // its number, in an ordered list
    };

    QTextCharFormat baseFormat() const
    {
        QTextCharFormat format;
        format.setForeground(m_quoteDepth > 0 ? withOpacity(m_style.text, 0.75) : m_style.text);
        format.setFontPointSize(m_style.bodySize);
        format.setFontWeight(QFont::Normal);
        return format;
    }

    int listIndent() const { return std::min<int>(int(m_lists.size()), maxIndentLevel); }
    // Where a frame (a code block, a table) starts: under the text of the
    // quote and list item it is in, as their paragraphs do.
    qreal containerIndent() const
    {
        const qreal quote = quoteIndent * std::min(m_quoteDepth, maxIndentLevel);
        return quote + (m_items.empty() ? 0 : m_document->indentWidth() * listIndent() + listMargin());
    }
    qreal listMargin() const { return m_lists.empty() ? 0 : m_lists.back().margin; }

    static QString markerText(int number, char delimiter)
    {
        return QString::number(number) + QLatin1Char(delimiter) + QLatin1Char(' ');
    }

    qreal markerWidth(const QString &marker) const
    {
        return QFontMetricsF(baseFormat().font().resolve(m_document->defaultFont())).horizontalAdvance(marker);
    }

    QTextBlockFormat blockFormat(qreal bottomMargin) const
    {
        QTextBlockFormat format;
        format.setBottomMargin(bottomMargin);
        const qreal quote = m_quoteDepth > 0 ? quoteIndent * std::min(m_quoteDepth, maxIndentLevel) : 0;
        const qreal list = m_items.empty() ? 0 : listMargin();
        if (quote + list > 0)
            format.setLeftMargin(quote + list);
        if (!m_items.empty())
            format.setIndent(listIndent());
        return format;
    }

    void openBlock(const QTextBlockFormat &block, const QTextCharFormat &chars)
    {
        if (m_available) {
            m_cursor.setBlockFormat(block);
            m_cursor.setBlockCharFormat(chars);
        } else {
            m_cursor.insertBlock(block, chars);
        }
        m_available = false;
        m_runs.reset();
    }

    // A paragraph-like block: in a list item, its first block carries the bullet.
    void openTextBlock(QTextBlockFormat block, const QTextCharFormat &chars)
    {
        const bool tight = !m_lists.empty() && m_lists.back().tight;
        if (!m_items.empty() && tight)
            block.setBottomMargin(0);
        if (!m_items.empty() && m_items.back().firstBlock && !m_items.back().marker.isEmpty()) {
            // The number hangs in the indent, where a list's own marker stands,
            // in the body font whatever the item starts with; the list made room
            // for its widest number.
            const QString marker = m_items.back().marker + QLatin1Char(' ');
            block.setTextIndent(-markerWidth(marker));
            openBlock(block, chars);
            m_items.back().firstBlock = false;
            m_cursor.insertText(marker, baseFormat());
            if (m_items.back().checked)
                m_cursor.insertText(*m_items.back().checked ? QStringLiteral("\u2611 ") : QStringLiteral("\u2610 "),
                                    chars);
            return;
        }
        if (!m_items.empty() && m_items.back().firstBlock) {
            block.setIndent(0);
            openBlock(block, chars);
            // Each bullet item is a list of its own: a bullet shows no number,
            // and Qt marks every block of a list for layout again when one is
            // added (a list of 4,000 items cost 16 million steps).
            m_cursor.createList(m_lists.back().format);
            m_items.back().firstBlock = false;
            if (m_items.back().checked)
                m_cursor.insertText(*m_items.back().checked ? QStringLiteral("\u2611 ") : QStringLiteral("\u2610 "),
                                    chars);
            return;
        }
        openBlock(block, chars);
    }

    void push(const QTextCharFormat &format) { m_formats.push_back(format); }
    void pop()
    {
        if (!m_formats.empty())
            m_formats.pop_back();
    }
    QTextCharFormat top() const { return m_formats.empty() ? baseFormat() : m_formats.back(); }

    // Runs of text in one format go in as one insertion: the parser splits
    // text at every mark it might pair ("<a<a<a…" is thousands of nodes),
    // and each insertion costs the document a step of its own.
    void insertText(const QString &text, const QTextCharFormat &format)
    {
        if (m_available) {
            flushText();
            openTextBlock(blockFormat(6), baseFormat());
        }
        if (!m_pendingText.isEmpty() && format != m_pendingFormat)
            flushText();
        if (m_pendingText.isEmpty())
            m_pendingFormat = format;
        m_pendingText += text;
    }

    void flushText()
    {
        if (m_pendingText.isEmpty())
            return;
        insertShown(m_pendingText, m_pendingFormat);
        m_pendingText.clear();
    }

    // Text as it shows: its long runs given places to wrap (counted on from
    // the text before it in the block), its emoji as pictures.
    void insertShown(const QString &text, const QTextCharFormat &format)
    {
        EmojiObject::insertText(m_cursor, m_runs.breakable(text), format);
    }

    // Whether a node only adds text to the block being written, or changes
    // the formats of the text that follows: anything else moves the cursor.
    static bool isInline(cmark_node *node)
    {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
        case CMARK_NODE_CODE:
        case CMARK_NODE_HTML_INLINE:
        case CMARK_NODE_EMPH:
        case CMARK_NODE_STRONG:
        case CMARK_NODE_LINK:
        case CMARK_NODE_IMAGE:
            return true;
        default:
            return isType(node, "strikethrough");
        }
    }

    void heading(cmark_node *node, bool enter)
    {
        if (!enter) {
            pop();
            return;
        }
        const int level = cmark_node_get_heading_level(node);
        QTextCharFormat chars = baseFormat();
        QTextBlockFormat block = blockFormat(4);
        block.setTopMargin(6);
        if (m_style.styledHeadings && level == 1) {
            chars.setFontPointSize(18);
            chars.setFontWeight(QFont::Bold);
        } else if (m_style.styledHeadings && level == 2) {
            chars.setFontPointSize(16);
            chars.setFontWeight(QFont::DemiBold);
            chars.setForeground(withOpacity(chars.foreground().color(), 0.9));
        } else if (m_style.styledHeadings && level == 3) {
            chars.setFontPointSize(15);
            chars.setFontWeight(QFont::Medium);
            chars.setForeground(withOpacity(chars.foreground().color(), 0.85));
        } else {
            chars.setFontWeight(QFont::DemiBold);
        }
        block.setHeadingLevel(level);
        openTextBlock(block, chars);
        push(chars);
    }

    void codeBlock(cmark_node *node)
    {
        QTextFrameFormat frame;
        frame.setPadding(8);
        frame.setBorder(0);
        frame.setTopMargin(4);
        frame.setBottomMargin(6);
        frame.setLeftMargin(containerIndent());
        frame.setBackground(QColor(0, 0, 0, 77));
        if (!m_items.empty())
            m_items.back().firstBlock = false;
        QTextFrame *inserted = m_cursor.insertFrame(frame);
        QTextCharFormat chars;
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        chars.setFontFamilies(mono.families());
        chars.setFontFixedPitch(true);
        chars.setFontPointSize(12);
        chars.setForeground(QColor(48, 209, 88, 230));
        m_cursor.setBlockCharFormat(chars);
        QString text = literal(node);
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        m_runs.reset();
        insertShown(text, chars);
        m_cursor.setPosition(inserted->lastPosition() + 1);
        m_available = true;
    }

    void thematicBreak()
    {
        QTextBlockFormat block = blockFormat(6);
        block.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
        // The rule is drawn in the colour of the block's background brush, a
        // brush that fills nothing; else in the palette's window text, which
        // is dark on the panel's dark backdrop.
        block.setBackground(QBrush(withOpacity(m_style.text, 0.45), Qt::NoBrush));
        openBlock(block, baseFormat());
    }

    void table(cmark_node *node, bool enter)
    {
        if (!enter) {
            if (m_table)
                m_cursor.setPosition(m_table->lastPosition() + 1);
            m_table = nullptr;
            m_available = true;
            if (const int left = std::exchange(m_rowsLeft, 0)) {
                tableNote(QStringLiteral("(%1 more %2 of this table not shown: the answer's tables are more than "
                                         "the overlay lays out at once. Copy the answer for all of it.)")
                              .arg(left)
                              .arg(left == 1 ? QStringLiteral("row") : QStringLiteral("rows")));
            }
            return;
        }
        int rows = 0;
        for (cmark_node *row = cmark_node_first_child(node); row; row = cmark_node_next(row))
            ++rows;
        m_rowLimit = m_answer.tableRows(node);
        if (m_rowLimit >= 0)
            rows = std::min(rows, m_rowLimit);
        const int columns = std::max<int>(1, cmark_gfm_extensions_get_table_columns(node));
        QTextTableFormat format;
        format.setBorder(0.5);
        format.setBorderBrush(Theme::dark().surfaceStrong);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        format.setCellPadding(4);
        format.setCellSpacing(0);
        format.setBottomMargin(6);
        format.setLeftMargin(containerIndent());
        m_alignments.clear();
        if (const uint8_t *alignments = cmark_gfm_extensions_get_table_alignments(node)) {
            for (int column = 0; column < columns; ++column)
                m_alignments.push_back(alignments[column]);
        }
        if (!m_items.empty())
            m_items.back().firstBlock = false;
        m_table = m_cursor.insertTable(std::max(rows, 1), columns, format);
        m_row = -1;
    }

    // Raw HTML never renders as HTML (model text is untrusted): it shows as
    // written, as plain text, line by line.
    void htmlBlock(cmark_node *node)
    {
        QString text = literal(node);
        while (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        if (TextTrim::whitespaceAndNewlines(text).isEmpty())
            return;
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        openTextBlock(blockFormat(6), baseFormat());
        insertShown(text, baseFormat());
    }

    // A line of the app's own about a table: quieter than the answer's words.
    void tableNote(const QString &note)
    {
        QTextCharFormat format = baseFormat();
        format.setFontItalic(true);
        format.setForeground(withOpacity(format.foreground().color(), 0.6));
        openTextBlock(blockFormat(6), format);
        insertShown(note, format);
    }

    void textTable(cmark_node *node)
    {
        openTextBlock(blockFormat(6), baseFormat());
        insertShown(tableText(node), baseFormat());
    }

    void tableCell(bool enter)
    {
        if (!enter) {
            pop();
            return;
        }
        ++m_column;
        QTextCharFormat chars = baseFormat();
        if (m_headerRow)
            chars.setFontWeight(QFont::DemiBold);
        if (m_table && m_row >= 0 && m_row < m_table->rows() && m_column < m_table->columns()) {
            m_cursor = m_table->cellAt(m_row, m_column).firstCursorPosition();
            m_runs.reset();
            QTextBlockFormat block;
            const uint8_t alignment = size_t(m_column) < m_alignments.size() ? m_alignments[size_t(m_column)] : 0;
            block.setAlignment(alignment == 'c' ? Qt::AlignHCenter : alignment == 'r' ? Qt::AlignRight : Qt::AlignLeft);
            m_cursor.setBlockFormat(block);
            m_cursor.setBlockCharFormat(chars);
        }
        m_available = false;
        push(chars);
    }

    void handle(cmark_node *node, bool enter)
    {
        if (m_answer.plainSpans.count(node)) {
            // Past the budget of formatted spans: the words in the format around them.
            if (cmark_node_get_type(node) == CMARK_NODE_CODE)
                insertText(literal(node), top());
            else if (enter)
                push(top());
            else
                pop();
            return;
        }
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_HTML_BLOCK:
            if (enter)
                htmlBlock(node);
            return;
        case CMARK_NODE_HTML_INLINE:
            // A tag shows as written; a line break written as one breaks the line.
            insertText(isLineBreakTag(cmark_node_get_literal(node)) ? QString(QChar::LineSeparator) : literal(node), top());
            return;
        case CMARK_NODE_DOCUMENT:
        case CMARK_NODE_CUSTOM_BLOCK:
        case CMARK_NODE_CUSTOM_INLINE:
        case CMARK_NODE_FOOTNOTE_DEFINITION:
        case CMARK_NODE_FOOTNOTE_REFERENCE:
            return;
        case CMARK_NODE_BLOCK_QUOTE:
            m_quoteDepth += enter ? 1 : -1;
            return;
        case CMARK_NODE_LIST:
            if (enter)
                m_lists.push_back(listLevel(node));
            else if (!m_lists.empty())
                m_lists.pop_back();
            return;
        case CMARK_NODE_ITEM:
            if (enter) {
                ItemLevel item;
                if (!m_lists.empty() && m_lists.back().ordered) {
                    ListLevel &level = m_lists.back();
                    const int number = writtenNumber(node, m_answer.lines).value_or(level.nextNumber);
                    level.nextNumber = number + 1;
                    item.marker = QString::number(number) + QLatin1Char(level.delimiter);
                }
                if (isType(node, "tasklist"))
                    item.checked = cmark_gfm_extensions_get_tasklist_item_checked(node);
                m_items.push_back(item);
                // An item that starts with a code block, a list, a table or a
                // rule, or is empty, shows its bullet or number on a line of its own.
                if (!startsWithText(node))
                    openTextBlock(blockFormat(6), baseFormat());
            } else if (!m_items.empty()) {
                m_items.pop_back();
            }
            return;
        case CMARK_NODE_PARAGRAPH:
            if (enter) {
                openTextBlock(blockFormat(6), baseFormat());
                push(baseFormat());
            } else {
                pop();
            }
            return;
        case CMARK_NODE_HEADING:
            heading(node, enter);
            return;
        case CMARK_NODE_CODE_BLOCK:
            codeBlock(node);
            return;
        case CMARK_NODE_THEMATIC_BREAK:
            thematicBreak();
            return;
        case CMARK_NODE_TEXT:
            insertText(literal(node), top());
            return;
        case CMARK_NODE_SOFTBREAK:
            insertText(QStringLiteral(" "), top());
            return;
        case CMARK_NODE_LINEBREAK:
            insertText(QString(QChar::LineSeparator), top());
            return;
        case CMARK_NODE_CODE: {
            QTextCharFormat format = top();
            format.setFontFamilies(QFontDatabase::systemFont(QFontDatabase::FixedFont).families());
            format.setFontFixedPitch(true);
            format.setBackground(Theme::dark().surfaceStrong);
            insertText(literal(node), format);
            return;
        }
        case CMARK_NODE_EMPH:
            if (enter) {
                QTextCharFormat format = top();
                format.setFontItalic(true);
                push(format);
            } else {
                pop();
            }
            return;
        case CMARK_NODE_STRONG:
            if (enter) {
                QTextCharFormat format = top();
                format.setFontWeight(QFont::Bold);
                push(format);
            } else {
                pop();
            }
            return;
        case CMARK_NODE_LINK:
            if (enter) {
                QTextCharFormat format = top();
                const QString url = QString::fromUtf8(cmark_node_get_url(node));
                // An unsafe or relative target shows as plain text: there is no base address.
                if (MarkdownDocument::isSafeLink(url)) {
                    format.setAnchor(true);
                    format.setAnchorHref(url);
                    format.setForeground(Theme::dark().accent.lighter(130));
                    format.setFontUnderline(true);
                }
                push(format);
            } else {
                pop();
            }
            return;
        case CMARK_NODE_IMAGE:
            // Never loaded, wherever it points: its description shows instead.
            if (enter) {
                QTextCharFormat format = top();
                format.setFontItalic(true);
                format.setForeground(withOpacity(format.foreground().color(), 0.6));
                push(format);
            } else {
                pop();
            }
            return;
        default:
            break;
        }
        if (isType(node, "strikethrough")) {
            if (enter) {
                QTextCharFormat format = top();
                format.setFontStrikeOut(true);
                push(format);
            } else {
                pop();
            }
        } else if (isType(node, "table")) {
            table(node, enter);
        } else if (isType(node, "table_header") || isType(node, "table_row")) {
            if (enter) {
                ++m_row;
                m_column = -1;
                m_headerRow = cmark_gfm_extensions_get_table_row_is_header(node);
            }
        } else if (isType(node, "table_cell")) {
            tableCell(enter);
        }
    }

    static bool startsWithText(cmark_node *item)
    {
        cmark_node *first = cmark_node_first_child(item);
        return first
            && (cmark_node_get_type(first) == CMARK_NODE_PARAGRAPH || cmark_node_get_type(first) == CMARK_NODE_HEADING);
    }

    QTextDocument *m_document;
    const MarkdownStyle &m_style;
    const ParsedAnswer &m_answer;
    QTextCursor m_cursor;
    bool &m_available;
    int m_quoteDepth = 0;
    std::vector<ListLevel> m_lists;
    std::vector<ItemLevel> m_items;
    std::vector<QTextCharFormat> m_formats;
    QString m_pendingText;
    QTextCharFormat m_pendingFormat;
    // The runs without a break in the block being written.
    LongRuns m_runs;
    QTextTable *m_table = nullptr;
    // The rows of the table being written that are laid out (-1: all), and
    // how many follow them that are not.
    int m_rowLimit = -1;
    int m_rowsLeft = 0;
    std::vector<uint8_t> m_alignments;
    int m_row = -1;
    int m_column = -1;
    bool m_headerRow = false;
};

} // namespace

MarkdownDocument::MarkdownDocument(QTextDocument *document, MarkdownStyle style)
    : m_document(document)
    , m_style(std::move(style))
{
    m_document->setUndoRedoEnabled(false);
    EmojiObject::install(m_document);
    // Starts empty, ending in the collapsed block the first block takes over.
    m_document->clear();
    QTextCursor(m_document).setBlockFormat(collapsedFormat());
}

MarkdownDocument::~MarkdownDocument() = default;

bool MarkdownDocument::isSafeLink(const QString &url)
{
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !parsed.host().isEmpty();
}

QString MarkdownDocument::writtenText(QString rendered)
{
    return LongRuns::written(std::move(rendered));
}

void MarkdownDocument::render(QTextDocument *document, const QString &markdown, const MarkdownStyle &style)
{
    MarkdownDocument(document, style).setMarkdown(markdown);
}

void MarkdownDocument::setMarkdown(const QString &markdown)
{
    if (markdown == m_markdown && !m_entries.isEmpty())
        return;
    m_markdown = markdown;
    // Marks are never Markdown syntax: bounding them first changes no block.
    const ParsedAnswer answer(MarkStacks::bounded(markdown));

    // What is written piece by piece: each top-level block, and each item of
    // a top-level list on its own (with the list's shape in its signature),
    // so a long list that grows writes only the item the stream is in.
    struct Piece
    {
        cmark_node *node;
        int list = -1; // the list it is an item of (in `lists`)
        int number = 0;
    };
    std::vector<Piece> pieces;
    std::vector<BlockWriter::ListLevel> lists;
    QList<QByteArray> signatures;
    for (cmark_node *child = cmark_node_first_child(answer.root.get()); child; child = cmark_node_next(child)) {
        if (cmark_node_get_type(child) != CMARK_NODE_LIST) {
            pieces.push_back({child});
            signatures.append(signature(child, answer));
            continue;
        }
        bool tail = true;
        const BlockWriter::ListLevel level = BlockWriter(m_document, m_style, answer, tail).listLevel(child);
        lists.push_back(level);
        QByteArray shape = signature(child, answer, false);
        shape.append(QByteArray::number(level.margin, 'g', 17)).append('\x1c');
        int number = level.nextNumber;
        for (cmark_node *item = cmark_node_first_child(child); item; item = cmark_node_next(item)) {
            number = writtenNumber(item, answer.lines).value_or(number);
            pieces.push_back({item, int(lists.size()) - 1, number});
            signatures.append(shape + QByteArray::number(number) + '\x1c' + signature(item, answer));
            ++number;
        }
    }
    int kept = 0;
    while (kept < m_entries.size() && kept < signatures.size() && m_entries[kept].signature == signatures[kept])
        ++kept;
    m_keptBlocks = kept;
    if (kept == m_entries.size() && kept == signatures.size())
        return;

    QTextCursor edit(m_document);
    edit.beginEditBlock();
    if (kept == 0) {
        m_document->clear();
        edit.movePosition(QTextCursor::Start);
        edit.setBlockFormat(collapsedFormat());
        m_tailAvailable = true;
    } else if (kept < m_entries.size()) {
        // Drop the changed block and everything after it, and put the last
        // remaining block back as it was before the dropped one was written.
        const Entry &first = m_entries[kept];
        edit.setPosition(first.position);
        edit.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        edit.removeSelectedText();
        edit.movePosition(QTextCursor::End);
        edit.setBlockFormat(first.tailBlockFormat);
        edit.setBlockCharFormat(first.tailCharFormat);
        m_tailAvailable = first.tailAvailable;
    }
    m_entries.resize(kept);

    for (size_t index = size_t(kept); index < pieces.size(); ++index) {
        BlockWriter writer(m_document, m_style, answer, m_tailAvailable);
        Entry entry;
        entry.signature = signatures[qsizetype(index)];
        entry.position = writer.cursor().position();
        entry.tailBlockFormat = writer.cursor().blockFormat();
        entry.tailCharFormat = writer.cursor().blockCharFormat();
        entry.tailAvailable = m_tailAvailable;
        m_entries.append(entry);
        const Piece &piece = pieces[index];
        if (piece.list >= 0)
            writer.writeItem(lists[size_t(piece.list)], piece.node, piece.number);
        else
            writer.write(piece.node);
    }
    edit.endEditBlock();
}
