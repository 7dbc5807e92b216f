#include "WrappingLabel.h"

#include "EmojiPictures.h"
#include "InlineMarks.h"
#include "MarkStacks.h"
#include "ShownText.h"
#include "TextFit.h"
#include "Theme.h"

#include <QFontDatabase>

#include <QEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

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
    // Emoji pictures a paint left for later are drawn once they are made.
    connect(&EmojiPictures::instance(), &EmojiPictures::picturesReady, this, qOverload<>(&QWidget::update));
}

WrappingLabel::~WrappingLabel() = default;

void WrappingLabel::setWrappedText(const QString &text)
{
    showText(MarkStacks::bounded(TextFit::withPlainLineEnds(text)), {});
}

void WrappingLabel::setMarkedText(const QString &text)
{
    const InlineMarks::Text marked = InlineMarks::parse(MarkStacks::bounded(TextFit::withPlainLineEnds(text)));
    const QColor background = m_codeBackground.isValid() ? m_codeBackground : Theme::dark().surfaceStrong;
    QList<QTextLayout::FormatRange> formats;
    for (const InlineMarks::Span &span : marked.spans) {
        QTextCharFormat format;
        switch (span.style) {
        case InlineMarks::Style::bold:
            format.setFontWeight(QFont::Bold);
            break;
        case InlineMarks::Style::italic:
            format.setFontItalic(true);
            break;
        case InlineMarks::Style::code:
            format.setFontFamilies(QFontDatabase::systemFont(QFontDatabase::FixedFont).families());
            format.setFontFixedPitch(true);
            format.setBackground(background);
            break;
        }
        formats.append({int(span.start), int(span.length), format});
    }
    showText(marked.plain, std::move(formats));
}

void WrappingLabel::setCodeBackground(const QColor &color)
{
    m_codeBackground = color;
}

void WrappingLabel::showText(const QString &shown, QList<QTextLayout::FormatRange> formats)
{
    if (shown == text() && formats == m_formats)
        return;
    if (formats != m_formats) {
        m_formats = std::move(formats);
        ++m_formatsVersion;
    }
    if (shown != text()) {
        setText(shown);
    } else {
        // Only the styles changed: QLabel sees no change of its own.
        updateGeometry();
        update();
    }
}

const WrappingLabel::Laid &WrappingLabel::laidOut(int width) const
{
    const QString &shown = text();
    const QFont &shownFont = font();
    for (const Laid &laid : m_laid) {
        if (laid.width == width && laid.shown && laid.font == shownFont && laid.text == shown
            && laid.formatsVersion == m_formatsVersion)
            return laid;
    }
    Laid &laid = m_laid[m_nextSlot];
    m_nextSlot = (m_nextSlot + 1) % keptWidths;
    ++m_layoutCount;
    const bool sameText = laid.shown && laid.shown->text() == shown && laid.shown->font() == shownFont
        && laid.formatsVersion == m_formatsVersion;
    laid.width = width;
    laid.text = shown;
    laid.font = shownFont;
    laid.formatsVersion = m_formatsVersion;
    // A label breaks lines at its text's newlines, wraps at words, and breaks
    // inside a word only where the word alone is wider than the line.
    if (!sameText)
        laid.shown = std::make_unique<ShownText>(shown, shownFont, -1, m_formats);
    laid.shown->setWidth(width);
    laid.height = std::max(int(std::ceil(laid.shown->size().height())), QFontMetrics(shownFont).height());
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
    if (m_naturalWidth < 0 || m_naturalFor != text() || m_naturalFont != font()
        || m_naturalFormatsVersion != m_formatsVersion) {
        m_naturalFor = text();
        m_naturalFont = font();
        m_naturalFormatsVersion = m_formatsVersion;
        // Only the start of a long line is measured: past 80 characters the width is the cap.
        QStringList starts;
        bool cut = false;
        for (const QStringView line : QStringView(m_naturalFor).split(QLatin1Char('\n'))) {
            starts.append(line.left(160).toString());
            cut = cut || line.size() > 160;
        }
        // Styles only where the positions still hold; a cut line is as wide as the cap anyway.
        ShownText lines(starts.join(QLatin1Char('\n')), m_naturalFont, -1,
                        cut ? QList<QTextLayout::FormatRange>() : m_formats);
        m_naturalWidth = int(std::ceil(lines.naturalWidth()));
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

void WrappingLabel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    drawFrame(&painter);
    QRect area = contentsRect();
    area.adjust(margin(), margin(), -margin(), -margin());
    const Laid &laid = laidOut(std::max(1, area.width()));
    // Only the lines in the part being painted are drawn (a long notice scrolls).
    painter.setClipRect(area & event->rect());
    laid.shown->draw(&painter, area.topLeft(),
                     palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
}
