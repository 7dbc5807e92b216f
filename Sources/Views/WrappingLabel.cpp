#include "WrappingLabel.h"

#include "MarkStacks.h"
#include "TextFit.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace {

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
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWrappedText(text);
}

WrappingLabel::~WrappingLabel() = default;

void WrappingLabel::setWrappedText(const QString &text)
{
    const QString plain = MarkStacks::bounded(TextFit::withPlainLineEnds(text));
    if (plain != this->text())
        setText(plain);
}

const WrappingLabel::Laid &WrappingLabel::laidOut(int width) const
{
    const QString &shown = text();
    const QFont &shownFont = font();
    for (const Laid &laid : m_laid) {
        if (laid.width == width && laid.layout && laid.font == shownFont && laid.text == shown)
            return laid;
    }
    Laid &laid = m_laid[m_nextSlot];
    m_nextSlot = (m_nextSlot + 1) % keptWidths;
    ++m_layoutCount;
    laid.width = width;
    laid.text = shown;
    laid.font = shownFont;
    // A label breaks lines at its text's newlines, wraps at words, and breaks
    // inside a word only where the word alone is wider than the line.
    QString withBreaks = shown;
    withBreaks.replace(QLatin1Char('\n'), QChar::LineSeparator);
    laid.layout = std::make_unique<QTextLayout>(withBreaks, shownFont);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    laid.layout->setTextOption(option);
    laid.layout->setCacheEnabled(true);
    const QFontMetricsF metrics(shownFont);
    qreal y = 0;
    laid.layout->beginLayout();
    for (QTextLine line = laid.layout->createLine(); line.isValid(); line = laid.layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    laid.layout->endLayout();
    laid.height = std::max(int(std::ceil(y)), QFontMetrics(shownFont).height());
    return laid;
}

int WrappingLabel::heightForWidth(int width) const
{
    const int inner = std::max(1, width - horizontalMargins(*this));
    return laidOut(inner).height + verticalMargins(*this);
}

QSize WrappingLabel::sizeHint() const
{
    // As wide as the text's widest line, up to about 80 characters.
    const int widest = fontMetrics().averageCharWidth() * 80;
    if (m_naturalWidth < 0 || m_naturalFor != text() || m_naturalFont != font()) {
        m_naturalFor = text();
        m_naturalFont = font();
        m_naturalWidth = 0;
        // Only the start of a long line is measured: past 80 characters the width is the cap.
        for (const QStringView line : QStringView(m_naturalFor).split(QLatin1Char('\n'))) {
            m_naturalWidth = std::max(m_naturalWidth, fontMetrics().horizontalAdvance(line.left(160).toString()));
            if (m_naturalWidth >= widest)
                break;
        }
    }
    const int width = std::min(m_naturalWidth, widest) + horizontalMargins(*this);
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
    const Laid &laid = laidOut(std::max(1, area.width()));
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.setClipRect(area);
    laid.layout->draw(&painter, area.topLeft());
}
