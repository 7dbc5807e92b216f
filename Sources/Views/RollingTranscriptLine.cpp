#include "RollingTranscriptLine.h"

#include "EmojiPictures.h"
#include "GraphemeElision.h"
#include "OverlayStyle.h"
#include "ShownText.h"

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
    // Emoji pictures a paint left for later are drawn once they are made.
    connect(&EmojiPictures::instance(), &EmojiPictures::picturesReady, this, qOverload<>(&QWidget::update));
}

RollingTranscriptLine::~RollingTranscriptLine() = default;

void RollingTranscriptLine::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_shown.reset();
    setAccessibleName(text);
    update();
}

const ShownText &RollingTranscriptLine::shown() const
{
    if (!m_shown || m_shownWidth != width() || m_shown->font() != font()) {
        m_shownWidth = width();
        m_shown = std::make_unique<ShownText>(GraphemeElision::elideLeft(m_text, font(), width()), font());
    }
    return *m_shown;
}

QString RollingTranscriptLine::shownText() const
{
    return shown().text();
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
        const ShownText &line = shown();
        const QSizeF size(line.naturalWidth(), line.size().height());
        line.draw(&text, QPointF(width() - size.width(), (height() - size.height()) / 2), OverlayStyle::white(0.85));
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
