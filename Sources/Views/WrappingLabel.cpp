#include "WrappingLabel.h"

#include "TextFit.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

// The text as it is drawn at `width`: broken inside the words that do not fit.
QString shownText(const QLabel &label, int width)
{
    return TextFit::breakLongWords(label.text(), label.font(), width);
}

int horizontalMargins(const QLabel &label)
{
    const QMargins margins = label.contentsMargins();
    return margins.left() + margins.right() + 2 * label.margin();
}

int verticalMargins(const QLabel &label)
{
    const QMargins margins = label.contentsMargins();
    return margins.top() + margins.bottom() + 2 * label.margin();
}

} // namespace

WrappingLabel::WrappingLabel(const QString &text, QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setText(text);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

int WrappingLabel::heightForWidth(int width) const
{
    const int inner = std::max(1, width - horizontalMargins(*this));
    const QRect bounds = fontMetrics().boundingRect(QRect(0, 0, inner, QWIDGETSIZE_MAX), Qt::TextWordWrap,
                                                    shownText(*this, inner));
    return std::max(bounds.height(), fontMetrics().height()) + verticalMargins(*this);
}

QSize WrappingLabel::sizeHint() const
{
    // As wide as the text on one line, up to about 80 characters.
    const int natural = fontMetrics().boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), 0, text()).width();
    const int width = std::min(natural, fontMetrics().averageCharWidth() * 80) + horizontalMargins(*this);
    return {width, heightForWidth(width)};
}

QSize WrappingLabel::minimumSizeHint() const
{
    // Any word may break, so one character's width is enough.
    const int width = fontMetrics().horizontalAdvance(QLatin1Char('W')) + horizontalMargins(*this);
    return {width, fontMetrics().height() + verticalMargins(*this)};
}

void WrappingLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawFrame(&painter);
    QRect area = contentsRect();
    area.adjust(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, area, int(alignment()) | Qt::TextWordWrap, palette(), isEnabled(),
                          shownText(*this, area.width()), foregroundRole());
}
