#include "OverlayGeometry.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

bool believable(double value)
{
    return std::isfinite(value) && std::abs(value) <= OverlayGeometry::coordinateLimit;
}

std::optional<QRectF> checked(double x, double y, double w, double h)
{
    if (!believable(x) || !believable(y) || !believable(w) || !believable(h))
        return std::nullopt;
    if (w <= 0 || h <= 0)
        return std::nullopt;
    return QRectF(x, y, w, h);
}

QString number(double value)
{
    return QString::number(value, 'g', 12);
}

} // namespace

QSizeF OverlayGeometry::initialSize(OverlayMode mode)
{
    return mode == OverlayMode::pill ? pillSize() : defaultExpandedSize();
}

std::optional<QRectF> OverlayGeometry::visibleFrameNear(const QRectF &rect, const QList<Screen> &screens,
                                                        int primaryIndex)
{
    if (screens.isEmpty())
        return std::nullopt;
    const QPointF probe(rect.center().x(), rect.top() + 1);
    for (const Screen &screen : screens) {
        // Half-open, as screens tile: the right and bottom edges belong to the neighbour.
        const QRectF &f = screen.frame;
        if (probe.x() >= f.left() && probe.x() < f.right() && probe.y() >= f.top() && probe.y() < f.bottom())
            return screen.available;
    }
    if (primaryIndex >= 0 && primaryIndex < screens.size())
        return screens.at(primaryIndex).available;
    return screens.first().available;
}

QSizeF OverlayGeometry::clampExpandedSize(const QSizeF &size, const std::optional<QRectF> &visible)
{
    double w = std::clamp(size.width(), minExpandedWidth, maxExpandedWidth);
    double h = std::clamp(size.height(), minExpandedHeight, maxExpandedHeight);
    if (visible) {
        w = std::min(w, visible->width());
        h = std::min(h, visible->height());
    }
    return {w, h};
}

QRectF OverlayGeometry::clampInto(const QRectF &frame, const QRectF &visible)
{
    const double x = std::min(std::max(frame.x(), visible.left()),
                              std::max(visible.left(), visible.right() - frame.width()));
    const double y = std::min(std::max(frame.y(), visible.top()),
                              std::max(visible.top(), visible.bottom() - frame.height()));
    return QRectF(QPointF(x, y), frame.size());
}

QRectF OverlayGeometry::frameFor(OverlayMode mode, const QRectF &anchor, const QSizeF &expandedSize,
                                 const std::optional<QRectF> &visible)
{
    QSizeF size = mode == OverlayMode::pill ? pillSize() : expandedSize;
    if (mode == OverlayMode::expanded && visible)
        size = clampExpandedSize(size, visible);
    const QRectF frame(anchor.center().x() - size.width() / 2, anchor.top(), size.width(), size.height());
    return visible ? clampInto(frame, *visible) : frame;
}

QRectF OverlayGeometry::pillFrame(const QRectF &anchor, const std::optional<QRectF> &visible)
{
    const QRectF frame(anchor.center().x() - pillWidth / 2, anchor.top(), pillWidth, pillHeight);
    return visible ? clampInto(frame, *visible) : frame;
}

QPointF OverlayGeometry::defaultOrigin(const QRectF &visible, const QSizeF &size)
{
    return {visible.center().x() - size.width() / 2, visible.bottom() - placementGap - size.height()};
}

QString OverlayGeometry::toText(const QRectF &rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(number(rect.x()), number(rect.y()), number(rect.width()), number(rect.height()));
}

std::optional<QRectF> OverlayGeometry::fromText(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*\{\s*\{\s*([^,{}\s]+)\s*,\s*([^,{}\s]+)\s*\}\s*,\s*\{\s*([^,{}\s]+)\s*,\s*([^,{}\s]+)\s*\}\s*\}\s*$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    double values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = match.captured(i + 1).toDouble(&ok);
        if (!ok)
            return std::nullopt;
    }
    return checked(values[0], values[1], values[2], values[3]);
}

std::optional<QRectF> OverlayGeometry::fromLegacyText(const QString &text)
{
    const QStringList parts = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 4)
        return std::nullopt;
    double values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts.at(i).toDouble(&ok);
        if (!ok)
            return std::nullopt;
    }
    return checked(values[0], values[1], values[2], values[3]);
}
