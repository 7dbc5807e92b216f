#include "SymbolIcons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>

namespace {

using Painter = std::function<void(QPainter &, const QRectF &, const QColor &)>;

QPen strokePen(const QColor &color, const QRectF &r, qreal weight = 0.1)
{
    QPen pen(color, std::max<qreal>(1.0, r.width() * weight));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

QPointF at(const QRectF &r, qreal x, qreal y)
{
    return {r.left() + r.width() * x, r.top() + r.height() * y};
}

QRectF part(const QRectF &r, qreal x, qreal y, qreal w, qreal h)
{
    return {r.left() + r.width() * x, r.top() + r.height() * y, r.width() * w, r.height() * h};
}

void cross(QPainter &p, const QRectF &r, const QColor &c, qreal inset, qreal weight)
{
    p.setPen(strokePen(c, r, weight));
    p.drawLine(at(r, inset, inset), at(r, 1 - inset, 1 - inset));
    p.drawLine(at(r, 1 - inset, inset), at(r, inset, 1 - inset));
}

void chevron(QPainter &p, const QRectF &r, const QColor &c, bool down, qreal weight = 0.12)
{
    p.setPen(strokePen(c, r, weight));
    QPainterPath path;
    if (down) {
        path.moveTo(at(r, 0.2, 0.35));
        path.lineTo(at(r, 0.5, 0.65));
        path.lineTo(at(r, 0.8, 0.35));
    } else {
        path.moveTo(at(r, 0.35, 0.2));
        path.lineTo(at(r, 0.65, 0.5));
        path.lineTo(at(r, 0.35, 0.8));
    }
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// A filled disc with a symbol cut out of it.
void filledCircleWith(QPainter &p, const QRectF &r, const QColor &c, const std::function<void(QPainter &, const QRectF &)> &cut)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(part(r, 0.04, 0.04, 0.92, 0.92));
    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    cut(p, r);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void page(QPainter &p, const QRectF &r, const QColor &c, bool filled)
{
    QPainterPath path;
    path.moveTo(at(r, 0.22, 0.08));
    path.lineTo(at(r, 0.62, 0.08));
    path.lineTo(at(r, 0.8, 0.26));
    path.lineTo(at(r, 0.8, 0.92));
    path.lineTo(at(r, 0.22, 0.92));
    path.closeSubpath();
    p.setPen(strokePen(c, r, 0.08));
    p.setBrush(filled ? QBrush(c) : Qt::NoBrush);
    p.drawPath(path);
}

const std::map<QString, Painter> &table()
{
    static const std::map<QString, Painter> symbols = {
        {QStringLiteral("xmark"), [](QPainter &p, const QRectF &r, const QColor &c) { cross(p, r, c, 0.2, 0.14); }},
        {QStringLiteral("checkmark.circle.fill"),
         [](QPainter &p, const QRectF &r, const QColor &c) {
             filledCircleWith(p, r, c, [](QPainter &q, const QRectF &s) {
                 QPainterPath tick;
                 tick.moveTo(at(s, 0.28, 0.52));
                 tick.lineTo(at(s, 0.44, 0.68));
                 tick.lineTo(at(s, 0.72, 0.34));
                 q.setPen(strokePen(Qt::black, s, 0.1));
                 q.setBrush(Qt::NoBrush);
                 q.drawPath(tick);
             });
         }},
        {QStringLiteral("circle.dashed"),
         [](QPainter &p, const QRectF &r, const QColor &c) {
             QPen pen = strokePen(c, r, 0.09);
             pen.setCapStyle(Qt::FlatCap);
             pen.setStyle(Qt::DashLine);
             p.setPen(pen);
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(part(r, 0.1, 0.1, 0.8, 0.8));
         }},
        {QStringLiteral("mic.fill"),
         [](QPainter &p, const QRectF &r, const QColor &c) {
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             const QRectF capsule = part(r, 0.35, 0.06, 0.3, 0.56);
             p.drawRoundedRect(capsule, capsule.width() / 2, capsule.width() / 2);
             p.setPen(strokePen(c, r, 0.08));
             p.setBrush(Qt::NoBrush);
             p.drawArc(part(r, 0.22, 0.2, 0.56, 0.56), 180 * 16, 180 * 16);
             p.drawLine(at(r, 0.5, 0.76), at(r, 0.5, 0.92));
             p.drawLine(at(r, 0.34, 0.92), at(r, 0.66, 0.92));
         }},
        {QStringLiteral("waveform"),
         [](QPainter &p, const QRectF &r, const QColor &c) {
             p.setPen(strokePen(c, r, 0.09));
             const qreal heights[] = {0.3, 0.6, 0.9, 0.5, 0.7, 0.35};
             for (int i = 0; i < 6; ++i) {
                 const qreal x = 0.12 + i * 0.152;
                 p.drawLine(at(r, x, 0.5 - heights[i] / 2), at(r, x, 0.5 + heights[i] / 2));
             }
         }},
        {QStringLiteral("rectangle.inset.filled.and.person.filled"),
         [](QPainter &p, const QRectF &r, const QColor &c) {
             p.setPen(strokePen(c, r, 0.07));
             p.setBrush(Qt::NoBrush);
             p.drawRoundedRect(part(r, 0.04, 0.14, 0.92, 0.62), r.width() * 0.06, r.width() * 0.06);
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             p.drawRect(part(r, 0.16, 0.26, 0.44, 0.38));
             p.drawEllipse(part(r, 0.66, 0.28, 0.16, 0.16));
             p.drawRoundedRect(part(r, 0.6, 0.48, 0.28, 0.18), r.width() * 0.06, r.width() * 0.06);
             p.drawRect(part(r, 0.3, 0.84, 0.4, 0.06));
         }},
        {QStringLiteral("xmark.circle.fill"),
         [](QPainter &p, const QRectF &r, const QColor &c) {
             filledCircleWith(p, r, c, [](QPainter &q, const QRectF &s) { cross(q, s, Qt::black, 0.33, 0.1); });
         }},
        {QStringLiteral("chevron.down.circle.fill"),
         [](QPainter &p, const QRectF &r, const QColor &c) {
             filledCircleWith(p, r, c, [](QPainter &q, const QRectF &s) {
                 chevron(q, part(s, 0.18, 0.2, 0.64, 0.64), Qt::black, true, 0.1);
             });
         }},
        {QStringLiteral("chevron.down"), [](QPainter &p, const QRectF &r, const QColor &c) { chevron(p, r, c, true); }},
        {QStringLiteral("chevron.right"), [](QPainter &p, const QRectF &r, const QColor &c) { chevron(p, r, c, false); }},
        {QStringLiteral("person.2.fill"),
         [](QPainter &p, const QRectF &r, const QColor &c) {
             p.setPen(Qt::NoPen);
             QColor back = c;
             back.setAlphaF(float(c.alphaF() * 0.6));
             p.setBrush(back);
             p.drawEllipse(part(r, 0.55, 0.2, 0.26, 0.26));
             p.drawRoundedRect(part(r, 0.5, 0.52, 0.42, 0.3), r.width() * 0.12, r.width() * 0.12);
             p.setBrush(c);
             p.drawEllipse(part(r, 0.18, 0.14, 0.32, 0.32));
             p.drawRoundedRect(part(r, 0.08, 0.52, 0.52, 0.36), r.width() * 0.14, r.width() * 0.14);
         }},
        {QStringLiteral("text.bubble"),
         [](QPainter &p, const QRectF &r, const QColor &c) {
             p.setPen(strokePen(c, r, 0.08));
             p.setBrush(Qt::NoBrush);
             QPainterPath bubble;
             bubble.addRoundedRect(part(r, 0.1, 0.14, 0.8, 0.56), r.width() * 0.14, r.width() * 0.14);
             p.drawPath(bubble);
             p.drawLine(at(r, 0.3, 0.7), at(r, 0.24, 0.88));
             p.drawLine(at(r, 0.25, 0.34), at(r, 0.75, 0.34));
             p.drawLine(at(r, 0.25, 0.5), at(r, 0.6, 0.5));
         }},
        {QStringLiteral("doc.text.fill"),
         [](QPainter &p, const QRectF &r, const QColor &c) {
             page(p, r, c, true);
             p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
             p.setPen(strokePen(Qt::black, r, 0.07));
             for (qreal y : {0.45, 0.6, 0.75})
                 p.drawLine(at(r, 0.34, y), at(r, 0.68, y));
             p.setCompositionMode(QPainter::CompositionMode_SourceOver);
         }},
        {QStringLiteral("doc.on.doc"),
         [](QPainter &p, const QRectF &r, const QColor &c) {
             p.setPen(strokePen(c, r, 0.08));
             p.setBrush(Qt::NoBrush);
             p.drawRoundedRect(part(r, 0.12, 0.08, 0.5, 0.62), r.width() * 0.06, r.width() * 0.06);
             p.drawRoundedRect(part(r, 0.38, 0.3, 0.5, 0.62), r.width() * 0.06, r.width() * 0.06);
         }},
        {QStringLiteral("doc.badge.plus"),
         [](QPainter &p, const QRectF &r, const QColor &c) {
             page(p, part(r, 0, 0, 0.85, 0.9), c, false);
             p.setPen(strokePen(c, r, 0.1));
             p.drawLine(at(r, 0.78, 0.58), at(r, 0.78, 0.94));
             p.drawLine(at(r, 0.6, 0.76), at(r, 0.96, 0.76));
         }},
        {QStringLiteral("camera.viewfinder"),
         [](QPainter &p, const QRectF &r, const QColor &c) {
             p.setPen(strokePen(c, r, 0.08));
             p.setBrush(Qt::NoBrush);
             const qreal a = 0.08, b = 0.3;
             for (auto [x, y, dx, dy] : {std::array<qreal, 4>{a, a, 1, 1}, {1 - a, a, -1, 1}, {a, 1 - a, 1, -1}, {1 - a, 1 - a, -1, -1}}) {
                 p.drawLine(at(r, x, y), at(r, x + dx * (b - a), y));
                 p.drawLine(at(r, x, y), at(r, x, y + dy * (b - a)));
             }
             p.drawRoundedRect(part(r, 0.28, 0.36, 0.44, 0.32), r.width() * 0.05, r.width() * 0.05);
             p.drawEllipse(part(r, 0.43, 0.45, 0.14, 0.14));
         }},
        {QStringLiteral("clock.arrow.circlepath"),
         [](QPainter &p, const QRectF &r, const QColor &c) {
             p.setPen(strokePen(c, r, 0.08));
             p.setBrush(Qt::NoBrush);
             p.drawArc(part(r, 0.12, 0.12, 0.76, 0.76), 120 * 16, 300 * 16);
             p.drawLine(at(r, 0.5, 0.3), at(r, 0.5, 0.5));
             p.drawLine(at(r, 0.5, 0.5), at(r, 0.64, 0.6));
             p.drawLine(at(r, 0.2, 0.14), at(r, 0.24, 0.32));
             p.drawLine(at(r, 0.24, 0.32), at(r, 0.42, 0.28));
         }},
        {QStringLiteral("exclamationmark.triangle.fill"),
         [](QPainter &p, const QRectF &r, const QColor &c) {
             QPainterPath path;
             path.moveTo(at(r, 0.5, 0.08));
             path.lineTo(at(r, 0.95, 0.9));
             path.lineTo(at(r, 0.05, 0.9));
             path.closeSubpath();
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             p.drawPath(path);
             p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
             p.setPen(strokePen(Qt::black, r, 0.1));
             p.drawLine(at(r, 0.5, 0.38), at(r, 0.5, 0.6));
             p.drawPoint(at(r, 0.5, 0.76));
             p.setCompositionMode(QPainter::CompositionMode_SourceOver);
         }},
        {QStringLiteral("cursorarrow.slash"),
         [](QPainter &p, const QRectF &r, const QColor &c) {
             QPainterPath arrow;
             arrow.moveTo(at(r, 0.25, 0.1));
             arrow.lineTo(at(r, 0.25, 0.8));
             arrow.lineTo(at(r, 0.42, 0.64));
             arrow.lineTo(at(r, 0.55, 0.9));
             arrow.lineTo(at(r, 0.64, 0.85));
             arrow.lineTo(at(r, 0.52, 0.6));
             arrow.lineTo(at(r, 0.75, 0.6));
             arrow.closeSubpath();
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             p.drawPath(arrow);
             p.setPen(strokePen(c, r, 0.1));
             p.drawLine(at(r, 0.1, 0.1), at(r, 0.9, 0.9));
         }},
        {QStringLiteral("dollarsign.circle.fill"),
         [](QPainter &p, const QRectF &r, const QColor &c) {
             filledCircleWith(p, r, c, [](QPainter &q, const QRectF &s) {
                 QFont font = q.font();
                 font.setPixelSize(std::max(6, int(s.height() * 0.7)));
                 font.setBold(true);
                 q.setFont(font);
                 q.setPen(Qt::black);
                 q.drawText(s, Qt::AlignCenter, QStringLiteral("$"));
             });
         }},
        {QStringLiteral("wand.and.stars"),
         [](QPainter &p, const QRectF &r, const QColor &c) {
             p.setPen(strokePen(c, r, 0.1));
             p.drawLine(at(r, 0.12, 0.88), at(r, 0.62, 0.38));
             p.setPen(strokePen(c, r, 0.07));
             for (auto [x, y] : {std::pair{0.72, 0.14}, {0.86, 0.4}, {0.5, 0.12}}) {
                 p.drawLine(at(r, x - 0.07, y), at(r, x + 0.07, y));
                 p.drawLine(at(r, x, y - 0.07), at(r, x, y + 0.07));
             }
         }},
        {QStringLiteral("square.and.arrow.up"),
         [](QPainter &p, const QRectF &r, const QColor &c) {
             p.setPen(strokePen(c, r, 0.08));
             p.setBrush(Qt::NoBrush);
             QPainterPath tray;
             tray.moveTo(at(r, 0.34, 0.38));
             tray.lineTo(at(r, 0.18, 0.38));
             tray.lineTo(at(r, 0.18, 0.92));
             tray.lineTo(at(r, 0.82, 0.92));
             tray.lineTo(at(r, 0.82, 0.38));
             tray.lineTo(at(r, 0.66, 0.38));
             p.drawPath(tray);
             p.drawLine(at(r, 0.5, 0.06), at(r, 0.5, 0.62));
             p.drawLine(at(r, 0.5, 0.06), at(r, 0.34, 0.22));
             p.drawLine(at(r, 0.5, 0.06), at(r, 0.66, 0.22));
         }},
        {QStringLiteral("questionmark.bubble"),
         [](QPainter &p, const QRectF &r, const QColor &c) {
             p.setPen(strokePen(c, r, 0.08));
             p.setBrush(Qt::NoBrush);
             QPainterPath bubble;
             bubble.addRoundedRect(part(r, 0.08, 0.1, 0.84, 0.64), r.width() * 0.18, r.width() * 0.18);
             p.drawPath(bubble);
             p.drawLine(at(r, 0.28, 0.74), at(r, 0.2, 0.92));
             p.drawLine(at(r, 0.2, 0.92), at(r, 0.42, 0.74));
             QPainterPath mark;
             mark.moveTo(at(r, 0.4, 0.32));
             mark.cubicTo(at(r, 0.4, 0.18), at(r, 0.62, 0.18), at(r, 0.6, 0.32));
             mark.cubicTo(at(r, 0.59, 0.4), at(r, 0.5, 0.4), at(r, 0.5, 0.5));
             p.setPen(strokePen(c, r, 0.07));
             p.drawPath(mark);
             p.drawPoint(at(r, 0.5, 0.62));
         }},
        {QStringLiteral("lightbulb"),
         [](QPainter &p, const QRectF &r, const QColor &c) {
             p.setPen(strokePen(c, r, 0.08));
             p.setBrush(Qt::NoBrush);
             QPainterPath bulb;
             bulb.moveTo(at(r, 0.38, 0.7));
             bulb.cubicTo(at(r, 0.38, 0.56), at(r, 0.2, 0.5), at(r, 0.2, 0.34));
             bulb.cubicTo(at(r, 0.2, 0.14), at(r, 0.36, 0.04), at(r, 0.5, 0.04));
             bulb.cubicTo(at(r, 0.64, 0.04), at(r, 0.8, 0.14), at(r, 0.8, 0.34));
             bulb.cubicTo(at(r, 0.8, 0.5), at(r, 0.62, 0.56), at(r, 0.62, 0.7));
             bulb.closeSubpath();
             p.drawPath(bulb);
             p.drawLine(at(r, 0.39, 0.82), at(r, 0.61, 0.82));
             p.drawLine(at(r, 0.43, 0.94), at(r, 0.57, 0.94));
         }},
        {QStringLiteral("star"),
         [](QPainter &p, const QRectF &r, const QColor &c) {
             QPainterPath star;
             for (int i = 0; i < 10; ++i) {
                 const qreal angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
                 const qreal radius = i % 2 == 0 ? 0.46 : 0.19;
                 const QPointF point = at(r, 0.5 + radius * std::cos(angle), 0.54 + radius * std::sin(angle));
                 if (i == 0)
                     star.moveTo(point);
                 else
                     star.lineTo(point);
             }
             star.closeSubpath();
             p.setPen(strokePen(c, r, 0.07));
             p.setBrush(Qt::NoBrush);
             p.drawPath(star);
         }},
        {QStringLiteral("person.text.rectangle"),
         [](QPainter &p, const QRectF &r, const QColor &c) {
             p.setPen(strokePen(c, r, 0.07));
             p.setBrush(Qt::NoBrush);
             p.drawRoundedRect(part(r, 0.04, 0.16, 0.92, 0.68), r.width() * 0.1, r.width() * 0.1);
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             p.drawEllipse(part(r, 0.18, 0.3, 0.18, 0.18));
             p.drawRoundedRect(part(r, 0.14, 0.52, 0.26, 0.16), r.width() * 0.06, r.width() * 0.06);
             p.setPen(strokePen(c, r, 0.07));
             p.drawLine(at(r, 0.5, 0.38), at(r, 0.82, 0.38));
             p.drawLine(at(r, 0.5, 0.6), at(r, 0.74, 0.6));
         }},
        {QStringLiteral("dollarsign.circle"),
         [](QPainter &p, const QRectF &r, const QColor &c) {
             p.setPen(strokePen(c, r, 0.08));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(part(r, 0.06, 0.06, 0.88, 0.88));
             QFont font = p.font();
             font.setPixelSize(std::max(6, int(r.height() * 0.62)));
             font.setBold(true);
             p.setFont(font);
             p.drawText(r, Qt::AlignCenter, QStringLiteral("$"));
         }},
        {QStringLiteral("link"),
         [](QPainter &p, const QRectF &r, const QColor &c) {
             p.setPen(strokePen(c, r, 0.09));
             p.setBrush(Qt::NoBrush);
             p.save();
             p.translate(r.center());
             p.rotate(-45);
             const qreal w = r.width() * 0.44;
             const qreal h = r.height() * 0.26;
             p.drawRoundedRect(QRectF(-w + w * 0.18, -h / 2, w, h), h / 2, h / 2);
             p.drawRoundedRect(QRectF(-w * 0.18, -h / 2, w, h), h / 2, h / 2);
             p.restore();
         }},
        {QStringLiteral("arrow.up.right"),
         [](QPainter &p, const QRectF &r, const QColor &c) {
             p.setPen(strokePen(c, r, 0.11));
             p.drawLine(at(r, 0.2, 0.8), at(r, 0.8, 0.2));
             p.drawLine(at(r, 0.36, 0.2), at(r, 0.8, 0.2));
             p.drawLine(at(r, 0.8, 0.2), at(r, 0.8, 0.64));
         }},
        {QStringLiteral("briefcase.fill"),
         [](QPainter &p, const QRectF &r, const QColor &c) {
             p.setPen(strokePen(c, r, 0.08));
             p.setBrush(Qt::NoBrush);
             p.drawRoundedRect(part(r, 0.36, 0.14, 0.28, 0.2), r.width() * 0.04, r.width() * 0.04);
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             p.drawRoundedRect(part(r, 0.08, 0.3, 0.84, 0.58), r.width() * 0.1, r.width() * 0.1);
         }},
    };
    return symbols;
}

} // namespace

bool SymbolIcons::has(const QString &name)
{
    return table().count(name) > 0;
}

void SymbolIcons::paint(QPainter &painter, const QString &name, const QRectF &rect, const QColor &color)
{
    const auto found = table().find(name);
    if (found == table().end())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    found->second(painter, rect, color);
    painter.restore();
}

QPixmap SymbolIcons::pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio)
{
    QPixmap result(QSize(size, size) * devicePixelRatio);
    result.setDevicePixelRatio(devicePixelRatio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    paint(painter, name, QRectF(0, 0, size, size), color);
    return result;
}

namespace {

// Draws the symbol at the size and scale a button asks for, when it paints:
// an icon made at launch costs nothing until it is seen, and only the scale
// the screen uses is ever drawn.
class SymbolIconEngine final : public QIconEngine
{
public:
    SymbolIconEngine(QString name, int size, QColor color)
        : m_name(std::move(name))
        , m_size(size)
        , m_color(std::move(color))
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min({rect.width(), rect.height(), m_size});
        const QRectF target(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0, side, side);
        SymbolIcons::paint(*painter, m_name, target, m_color);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1);
    }

    // `size` is in device pixels.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode, QIcon::State, qreal scale) override
    {
        const qreal ratio = scale > 0 ? scale : 1;
        const int side = std::min({int(size.width() / ratio), int(size.height() / ratio), m_size});
        return SymbolIcons::pixmap(m_name, std::max(side, 1), m_color, ratio);
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min({size.width(), size.height(), m_size});
        return {side, side};
    }

    QIconEngine *clone() const override { return new SymbolIconEngine(m_name, m_size, m_color); }
    QString key() const override { return QStringLiteral("kelvrin-symbol"); }
    QString iconName() override { return m_name; }

private:
    QString m_name;
    int m_size;
    QColor m_color;
};

} // namespace

QIcon SymbolIcons::icon(const QString &name, int size, const QColor &color)
{
    return QIcon(new SymbolIconEngine(name, size, color));
}
