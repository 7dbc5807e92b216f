#include "IconActionButton.h"

#include "OverlayStyle.h"
#include "SymbolIcons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int padding = 6;
constexpr int symbolSize = 14;
constexpr int spacing = 4;

} // namespace

IconActionButton::IconActionButton(const QString &systemName, std::optional<QString> keycap, const QString &helpText,
                                   QWidget *parent)
    : QAbstractButton(parent)
    , m_systemName(systemName)
    , m_keycap(keycap && !keycap->isEmpty() ? std::move(keycap) : std::nullopt)
{
    setToolTip(helpText);
    setAccessibleName(helpText);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IconActionButton::setKeycap(std::optional<QString> keycap, const QString &helpText)
{
    if (keycap && keycap->isEmpty())
        keycap.reset();
    setToolTip(helpText);
    setAccessibleName(helpText);
    if (keycap == m_keycap)
        return;
    m_keycap = std::move(keycap);
    updateGeometry();
    update();
}

QFont IconActionButton::keycapFont() const
{
    return OverlayStyle::font(9, QFont::DemiBold);
}

void IconActionButton::setShowsKeycap(bool shows)
{
    if (shows == m_showsKeycap)
        return;
    m_showsKeycap = shows;
    updateGeometry();
    update();
}

qreal IconActionButton::contentOpacity() const
{
    if (!isEnabled())
        return 0.3;
    return m_hovered ? 1.0 : 0.7;
}

QSize IconActionButton::sizeHint() const
{
    int width = padding * 2 + symbolSize;
    int height = padding * 2 + symbolSize;
    if (showsKeycap()) {
        const QFontMetricsF metrics(keycapFont());
        width += spacing + int(std::ceil(metrics.horizontalAdvance(*m_keycap))) + 6;
        height = std::max(height, padding * 2 + int(std::ceil(metrics.height())) + 2);
    }
    return {width, height};
}

void IconActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_hovered && isEnabled()) {
        QPainterPath backing;
        backing.addRoundedRect(rect(), 6, 6);
        painter.fillPath(backing, OverlayStyle::white(0.08));
    }
    const QColor color = OverlayStyle::white(contentOpacity());
    const int top = (height() - symbolSize) / 2;
    painter.drawPixmap(QRect(padding, top, symbolSize, symbolSize),
                       SymbolIcons::pixmap(m_systemName, symbolSize, color, devicePixelRatioF()));
    if (!showsKeycap())
        return;
    const QFont font = keycapFont();
    const QFontMetricsF metrics(font);
    const QRectF cap(padding + symbolSize + spacing, (height() - metrics.height() - 2) / 2,
                     metrics.horizontalAdvance(*m_keycap) + 6, metrics.height() + 2);
    QPainterPath capPath;
    capPath.addRoundedRect(cap, 3, 3);
    painter.fillPath(capPath, OverlayStyle::white(0.12 * contentOpacity()));
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(cap, Qt::AlignCenter, *m_keycap);
}

void IconActionButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void IconActionButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}
