#include "OneLineLabel.h"

#include "EmojiPictures.h"
#include "ShownText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

#include <cmath>

OneLineLabel::OneLineLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    // Emoji pictures a paint left for later are drawn once they are made.
    connect(&EmojiPictures::instance(), &EmojiPictures::picturesReady, this, qOverload<>(&QWidget::update));
}

OneLineLabel::~OneLineLabel() = default;

const ShownText &OneLineLabel::shown() const
{
    if (!m_shown || m_shown->text() != text() || m_shown->font() != font())
        m_shown = std::make_unique<ShownText>(text(), font());
    return *m_shown;
}

QSize OneLineLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    return {int(std::ceil(shown().naturalWidth())) + margins.left() + margins.right(),
            int(std::ceil(QFontMetricsF(font()).height())) + margins.top() + margins.bottom()};
}

QSize OneLineLabel::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void OneLineLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF area = contentsRect();
    const ShownText &line = shown();
    const QSizeF size(line.naturalWidth(), line.size().height());
    const QRectF placed = QStyle::alignedRect(layoutDirection(), alignment(), size.toSize(), area.toRect());
    painter.setClipRect(area);
    line.draw(&painter, placed.topLeft(), palette().color(foregroundRole()));
}
