#include "PdfReadingOrder.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using Line = PdfReadingOrder::Line;
using Lines = std::vector<const Line *>;

// Columns within columns, as deep as layouts go.
constexpr int kMaxDepth = 6;

struct Interval
{
    double from = 0;
    double to = 0;
    double width() const { return to - from; }
};

// What the lines of a page are measured in: the usual height of a line.
struct Scale
{
    double unit = 12;
    // The narrowest gap between columns: wider than a gap between words,
    // as narrow as the padding of a table's cells.
    double gutter() const { return 0.8 * unit; }
    // A gap between rows of a table, or between paragraphs.
    double rowGap() const { return 0.5 * unit; }
    // How far two lines side by side may overlap and still be apart.
    double slack() const { return 0.15 * unit; }
    // Blank across the whole width for this long, the page has moved on
    // (to a footer, a new section): wider than a gap between sections
    // that both columns happen to share.
    double sectionBreak() const { return 3 * unit; }
};

bool byTop(const Line *a, const Line *b)
{
    if (a->box.top() != b->box.top())
        return a->box.top() < b->box.top();
    return a->box.left() < b->box.left();
}

// The visual lines of a stretch: lines that overlap from top to bottom.
std::vector<Lines> stripsOf(Lines lines, const Scale &scale)
{
    std::sort(lines.begin(), lines.end(), byTop);
    std::vector<Lines> strips;
    double bottom = 0;
    for (const Line *line : lines) {
        if (strips.empty() || line->box.top() >= bottom - scale.slack()) {
            strips.push_back({line});
            bottom = line->box.bottom();
        } else {
            strips.back().push_back(line);
            bottom = std::max(bottom, line->box.bottom());
        }
    }
    return strips;
}

// The stretches of [from, to] that no line of the strip covers, as wide as a
// gutter at least.
std::vector<Interval> gapsOf(const Lines &strip, double from, double to, const Scale &scale)
{
    Lines sorted = strip;
    std::sort(sorted.begin(), sorted.end(), [](const Line *a, const Line *b) { return a->box.left() < b->box.left(); });
    std::vector<Interval> gaps;
    double reached = from;
    for (const Line *line : sorted) {
        if (line->box.left() - reached >= scale.gutter())
            gaps.push_back({reached, line->box.left()});
        reached = std::max(reached, line->box.right());
    }
    if (to - reached >= scale.gutter())
        gaps.push_back({reached, to});
    return gaps;
}

std::vector<Interval> intersect(const std::vector<Interval> &a, const std::vector<Interval> &b, const Scale &scale)
{
    std::vector<Interval> both;
    for (const Interval &x : a) {
        for (const Interval &y : b) {
            const Interval common{std::max(x.from, y.from), std::min(x.to, y.to)};
            if (common.width() >= scale.gutter())
                both.push_back(common);
        }
    }
    return both;
}

bool isRightToLeft(const Lines &lines)
{
    qsizetype right = 0;
    qsizetype left = 0;
    for (const Line *line : lines) {
        for (const QChar c : line->text) {
            const QChar::Direction direction = c.direction();
            if (direction == QChar::DirR || direction == QChar::DirAL)
                ++right;
            else if (direction == QChar::DirL)
                ++left;
        }
    }
    return right > left;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

double topOf(const Lines &strip)
{
    double top = strip.front()->box.top();
    for (const Line *line : strip)
        top = std::min(top, line->box.top());
    return top;
}

double bottomOf(const Lines &strip)
{
    double bottom = strip.front()->box.bottom();
    for (const Line *line : strip)
        bottom = std::max(bottom, line->box.bottom());
    return bottom;
}

// Where the lines of a stretch reach: a gap has text on its left when some
// line ends before it, and on its right when some line starts after it.
struct Extent
{
    double minRight = 0;
    double maxLeft = 0;
    bool hasTextAround(const Interval &gap) const { return minRight <= gap.from && maxLeft >= gap.to; }
};

Extent extentOf(const Lines &lines)
{
    Extent extent{lines.front()->box.right(), lines.front()->box.left()};
    for (const Line *line : lines) {
        extent.minRight = std::min(extent.minRight, line->box.right());
        extent.maxLeft = std::max(extent.maxLeft, line->box.left());
    }
    return extent;
}

class Reader
{
public:
    explicit Reader(const Scale &scale)
        : m_scale(scale)
    {
    }

    void read(const Lines &lines, int depth)
    {
        if (lines.empty())
            return;
        double from = lines.front()->box.left();
        double to = lines.front()->box.right();
        for (const Line *line : lines) {
            from = std::min(from, line->box.left());
            to = std::max(to, line->box.right());
        }
        const std::vector<Lines> strips = stripsOf(lines, m_scale);
        // Strips that share a gap run together as one stretch, as long as
        // neither the stretch nor the strip loses a gap with text on both
        // sides: a title over a table does not hide the table's columns.
        std::size_t start = 0;
        while (start < strips.size()) {
            Extent stretch = extentOf(strips[start]);
            std::vector<Interval> shared = gapsOf(strips[start], from, to, m_scale);
            std::size_t end = start + 1;
            while (end < strips.size() && !shared.empty()) {
                if (topOf(strips[end]) - bottomOf(strips[end - 1]) >= m_scale.sectionBreak())
                    break;
                const Extent strip = extentOf(strips[end]);
                const std::vector<Interval> gaps = gapsOf(strips[end], from, to, m_scale);
                std::vector<Interval> narrowed = intersect(shared, gaps, m_scale);
                if (narrowed.empty() || losesGutter(narrowed, shared, stretch) || losesGutter(narrowed, gaps, strip))
                    break;
                shared = std::move(narrowed);
                stretch.minRight = std::min(stretch.minRight, strip.minRight);
                stretch.maxLeft = std::max(stretch.maxLeft, strip.maxLeft);
                ++end;
            }
            readStretch(strips, start, end, shared, depth);
            start = end;
        }
    }

    QStringList takeText() { return std::move(m_out); }

private:
    // Whether a gap with text on both sides is no longer among `narrowed`.
    bool losesGutter(const std::vector<Interval> &narrowed, const std::vector<Interval> &gaps, const Extent &extent) const
    {
        for (const Interval &gap : gaps) {
            if (!extent.hasTextAround(gap))
                continue;
            const bool kept = std::any_of(narrowed.begin(), narrowed.end(), [&gap, this](const Interval &n) {
                return std::min(n.to, gap.to) - std::max(n.from, gap.from) >= m_scale.gutter();
            });
            if (!kept)
                return true;
        }
        return false;
    }

    void readStretch(const std::vector<Lines> &strips, std::size_t start, std::size_t end,
                     const std::vector<Interval> &gaps, int depth)
    {
        Lines lines;
        for (std::size_t i = start; i < end; ++i)
            lines.insert(lines.end(), strips[i].begin(), strips[i].end());
        // The gaps with text on both sides cut the stretch into columns.
        std::vector<Interval> cuts;
        for (const Interval &gap : gaps) {
            const bool before = std::any_of(lines.begin(), lines.end(), [&gap](const Line *l) { return l->box.right() <= gap.from; });
            const bool after = std::any_of(lines.begin(), lines.end(), [&gap](const Line *l) { return l->box.left() >= gap.to; });
            if (before && after)
                cuts.push_back(gap);
        }
        if (cuts.empty() || depth >= kMaxDepth) {
            // One column: strip by strip, each from the left.
            for (std::size_t i = start; i < end; ++i) {
                Lines strip = strips[i];
                std::sort(strip.begin(), strip.end(), [](const Line *a, const Line *b) { return a->box.left() < b->box.left(); });
                if (isRightToLeft(strip))
                    std::reverse(strip.begin(), strip.end());
                for (const Line *line : strip)
                    m_out.append(line->text);
            }
            return;
        }
        std::sort(cuts.begin(), cuts.end(), [](const Interval &a, const Interval &b) { return a.from < b.from; });
        const auto columnOf = [&cuts](const Line *line) {
            const double middle = line->box.center().x();
            std::size_t column = 0;
            while (column < cuts.size() && middle > cuts[column].from)
                ++column;
            return column;
        };
        std::vector<Lines> columns(cuts.size() + 1);
        for (const Line *line : lines)
            columns[columnOf(line)].push_back(line);
        const bool rightToLeft = isRightToLeft(lines);
        if (isGrid(strips, start, end, columns, columnOf)) {
            readGrid(strips, start, end, columns.size(), columnOf, rightToLeft);
            return;
        }
        if (rightToLeft)
            std::reverse(columns.begin(), columns.end());
        for (const Lines &column : columns)
            read(column, depth + 1);
    }

    // The rows of a stretch: its strips, joined where no wider gap than
    // between the lines of a paragraph parts them.
    std::vector<std::pair<std::size_t, std::size_t>> rowsOf(const std::vector<Lines> &strips, std::size_t start,
                                                            std::size_t end) const
    {
        std::vector<std::pair<std::size_t, std::size_t>> rows;
        double rowBottom = 0;
        for (std::size_t i = start; i < end; ++i) {
            double top = strips[i].front()->box.top();
            double lowest = strips[i].front()->box.bottom();
            for (const Line *line : strips[i]) {
                top = std::min(top, line->box.top());
                lowest = std::max(lowest, line->box.bottom());
            }
            if (rows.empty() || top - rowBottom >= m_scale.rowGap()) {
                rows.push_back({i, i + 1});
                rowBottom = lowest;
            } else {
                rows.back().second = i + 1;
                rowBottom = std::max(rowBottom, lowest);
            }
        }
        return rows;
    }

    // Whether a stretch cut into columns is a table read row by row: each row
    // of it (strips apart by a paragraph's gap) fills two columns or more,
    // the cells of a row start level, and each is one block of lines; or,
    // without gaps between rows, nine lines in ten are filled across and no
    // column holds running text.
    template <typename ColumnOf>
    bool isGrid(const std::vector<Lines> &strips, std::size_t start, std::size_t end, const std::vector<Lines> &columns,
                const ColumnOf &columnOf) const
    {
        const auto rows = rowsOf(strips, start, end);
        if (rows.size() >= 2) {
            bool grid = true;
            for (const auto &[first, last] : rows) {
                std::vector<Lines> cells(columns.size());
                for (std::size_t i = first; i < last; ++i) {
                    for (const Line *line : strips[i])
                        cells[columnOf(line)].push_back(line);
                }
                int filled = 0;
                std::vector<double> tops;
                for (Lines &cell : cells) {
                    if (cell.empty())
                        continue;
                    ++filled;
                    std::sort(cell.begin(), cell.end(), byTop);
                    tops.push_back(cell.front()->box.top());
                    for (std::size_t i = 1; i < cell.size(); ++i) {
                        if (cell[i]->box.top() - cell[i - 1]->box.bottom() >= m_scale.rowGap())
                            grid = false;
                    }
                }
                const auto [lowest, highest] = std::minmax_element(tops.begin(), tops.end());
                if (filled < 2 || *highest - *lowest > m_scale.rowGap())
                    grid = false;
                if (!grid)
                    break;
            }
            if (grid)
                return true;
        }
        if (end - start < 2)
            return false;
        std::size_t across = 0;
        for (std::size_t i = start; i < end; ++i) {
            std::vector<bool> used(columns.size());
            for (const Line *line : strips[i])
                used[columnOf(line)] = true;
            across += std::count(used.begin(), used.end(), true) >= 2;
        }
        // A sidebar beside a main column fills some level lines on both
        // sides too, but seldom nine in ten.
        if (across * 10 < (end - start) * 9)
            return false;
        for (const Lines &column : columns) {
            if (column.empty())
                continue;
            double left = column.front()->box.left();
            double right = column.front()->box.right();
            std::vector<double> widths;
            for (const Line *line : column) {
                left = std::min(left, line->box.left());
                right = std::max(right, line->box.right());
                widths.push_back(line->box.width());
            }
            if (median(widths) >= 0.6 * (right - left))
                return false;
        }
        return true;
    }

    template <typename ColumnOf>
    void readGrid(const std::vector<Lines> &strips, std::size_t start, std::size_t end, std::size_t columnCount,
                  const ColumnOf &columnOf, bool rightToLeft)
    {
        auto rows = rowsOf(strips, start, end);
        // Without gaps between rows, each strip is a row.
        if (rows.size() < 2) {
            rows.clear();
            for (std::size_t i = start; i < end; ++i)
                rows.push_back({i, i + 1});
        }
        for (const auto &[first, last] : rows) {
            std::vector<Lines> cells(columnCount);
            for (std::size_t i = first; i < last; ++i) {
                for (const Line *line : strips[i])
                    cells[columnOf(line)].push_back(line);
            }
            if (rightToLeft)
                std::reverse(cells.begin(), cells.end());
            for (Lines &cell : cells) {
                std::sort(cell.begin(), cell.end(), byTop);
                for (const Line *line : cell)
                    m_out.append(line->text);
            }
        }
    }

    const Scale m_scale;
    QStringList m_out;
};

} // namespace

QString PdfReadingOrder::text(const QList<Line> &lines)
{
    Lines items;
    std::vector<double> heights;
    items.reserve(size_t(lines.size()));
    for (const Line &line : lines) {
        if (line.box.height() <= 0 || !std::isfinite(line.box.height()))
            continue;
        items.push_back(&line);
        heights.push_back(line.box.height());
    }
    // Lines without a place keep the PDF reader's order, after the rest.
    QStringList placeless;
    for (const Line &line : lines) {
        if (line.box.height() <= 0 || !std::isfinite(line.box.height()))
            placeless.append(line.text);
    }
    Scale scale;
    if (const double unit = median(heights); unit > 0)
        scale.unit = unit;
    Reader reader(scale);
    reader.read(items, 0);
    QStringList text = reader.takeText();
    text += placeless;
    return text.join(QLatin1Char('\n'));
}
