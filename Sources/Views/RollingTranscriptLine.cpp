#include "RollingTranscriptLine.h"

#include "GraphemeElision.h"
#include "OverlayStyle.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

QFont lineFont()
{
    QFont font = OverlayStyle::font(13);
    font.setItalic(true);
    return font;
}

} // namespace

RollingTranscriptLine::RollingTranscriptLine(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("rollingTranscriptLine"));
    setFont(lineFont());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RollingTranscriptLine::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    update();
}

QString RollingTranscriptLine::shownText() const
{
    return GraphemeElision::elideLeft(m_text, QFontMetricsF(font()), width());
}

QSize RollingTranscriptLine::sizeHint() const
{
    return {200, int(std::ceil(QFontMetricsF(font()).height()))};
}

QSize RollingTranscriptLine::minimumSizeHint() const
{
    return {20, sizeHint().height()};
}

void RollingTranscriptLine::paintEvent(QPaintEvent *)
{
    if (width() <= 0 || height() <= 0)
        return;
    const qreal ratio = devicePixelRatioF();
    QImage layer(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter text(&layer);
        text.setFont(font());
        text.setPen(OverlayStyle::white(0.85));
        text.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, shownText());
        // Both ends fade out: clear, black at 10 %, black at 90 %, clear.
        QLinearGradient fade(0, 0, width(), 0);
        fade.setColorAt(0, Qt::transparent);
        fade.setColorAt(0.1, Qt::black);
        fade.setColorAt(0.9, Qt::black);
        fade.setColorAt(1, Qt::transparent);
        text.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        text.fillRect(rect(), fade);
    }
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), layer);
}
