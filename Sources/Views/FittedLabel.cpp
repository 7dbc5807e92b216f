#include "FittedLabel.h"

#include "EmojiPictures.h"
#include "MarkStacks.h"
#include "MenuKeyShortcuts.h"
#include "OverlayStyle.h"
#include "ShownText.h"
#include "TextFit.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include <cmath>

FittedLabel::FittedLabel(int lines, QWidget *parent)
    : QLabel(parent)
    , m_lines(lines)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Emoji pictures a paint left for later are drawn once they are made.
    connect(&EmojiPictures::instance(), &EmojiPictures::picturesReady, this, qOverload<>(&QWidget::update));
}

FittedLabel::~FittedLabel() = default;

const ShownText &FittedLabel::shown(int width) const
{
    if (!m_shown || m_shown->text() != text() || m_shown->font() != font())
        m_shown = std::make_unique<ShownText>(text(), font());
    m_shown->setWidth(std::max(1, width));
    return *m_shown;
}

int FittedLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    const int inner = width - margins.left() - margins.right() - 2 * margin();
    const qreal height = text().isEmpty() ? QFontMetricsF(font()).height() : shown(inner).size().height();
    return int(std::ceil(height)) + margins.top() + margins.bottom() + 2 * margin();
}

QSize FittedLabel::sizeHint() const
{
    const int width = std::max(contentsRect().width(), 1) + contentsMargins().left() + contentsMargins().right();
    return {width, heightForWidth(width)};
}

QSize FittedLabel::minimumSizeHint() const
{
    // Its fit follows the width it is given: any width will do.
    const QMargins margins = contentsMargins();
    return {margins.left() + margins.right() + 1,
            int(std::ceil(QFontMetricsF(font()).height())) + margins.top() + margins.bottom()};
}

void FittedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawFrame(&painter);
    QRect area = contentsRect();
    area.adjust(margin(), margin(), -margin(), -margin());
    const ShownText &line = shown(area.width());
    const QSize size(area.width(), int(std::ceil(line.size().height())));
    // The lines start at the left; the label's vertical alignment places them.
    const QRect placed = QStyle::alignedRect(layoutDirection(), (alignment() & Qt::AlignVertical_Mask) | Qt::AlignLeft,
                                             size, area);
    painter.setClipRect(area);
    const int start = hasSelectedText() ? selectionStart() : -1;
    line.draw(&painter, placed.topLeft(), palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()),
              start, start < 0 ? -1 : start + selectedText().size(), palette().color(QPalette::Highlight),
              palette().color(QPalette::HighlightedText));
}

void FittedLabel::setFullText(const QString &text)
{
    // Positions in what the label shows map back to the text one to one, so
    // a line end is one character here, as it is on screen.
    const QString normalized = MarkStacks::bounded(TextFit::withPlainLineEnds(text));
    if (normalized == m_fullText)
        return;
    m_fullText = normalized;
    setAccessibleName(normalized);
    fit();
}

void FittedLabel::fit()
{
    const QString shown = TextFit::toLines(m_fullText, font(), contentsRect().width(), m_lines);
    if (text() != shown)
        setText(shown);
    setToolTip(shown == m_fullText ? QString() : OverlayStyle::plainToolTip(m_fullText));
}

QString FittedLabel::selectedFullText() const
{
    if (!hasSelectedText())
        return {};
    const int start = selectionStart();
    return TextFit::sourceOf(m_fullText, text(), start, start + int(selectedText().size()));
}

void FittedLabel::copySelection(QClipboard::Mode mode) const
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (hasSelectedText() && (mode == QClipboard::Clipboard || clipboard->supportsSelection()))
        clipboard->setText(selectedFullText(), mode);
}

void FittedLabel::offerSelection() const
{
    copySelection(QClipboard::Selection);
}

void FittedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fit();
}

void FittedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fit();
}

void FittedLabel::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy) && hasSelectedText()) {
        copySelection(QClipboard::Clipboard);
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
    if (event->matches(QKeySequence::SelectAll))
        offerSelection();
}

void FittedLabel::contextMenuEvent(QContextMenuEvent *event)
{
    // The label's own menu, with the same items as Qt's, copying the text itself.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *copy = menu->addAction(QStringLiteral("&Copy"), this, [this] { copySelection(QClipboard::Clipboard); });
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(hasSelectedText());
    menu->addSeparator();
    QAction *all = menu->addAction(QStringLiteral("Select All"), this, [this] {
        setSelection(0, int(text().size()));
        offerSelection();
    });
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(!text().isEmpty());
    MenuKeyShortcuts::watch(menu);
    event->accept();
    menu->popup(event->globalPos());
}

void FittedLabel::mousePressEvent(QMouseEvent *event)
{
    m_dragStart.reset();
    const bool hadSelection = hasSelectedText();
    const int start = selectionStart();
    const qsizetype length = selectedText().size();
    QLabel::mousePressEvent(event);
    // A press on the selected words keeps them selected: it may start a drag.
    if (event->button() == Qt::LeftButton && hadSelection && hasSelectedText() && selectionStart() == start
        && selectedText().size() == length)
        m_dragStart = event->position().toPoint();
}

void FittedLabel::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragStart && (event->buttons() & Qt::LeftButton)) {
        if ((event->position().toPoint() - *m_dragStart).manhattanLength() < QApplication::startDragDistance())
            return;
        m_dragStart.reset();
        auto *data = new QMimeData;
        data->setText(selectedFullText());
        // A drag runs in a loop of its own until the drop: Qt has no other kind.
        auto *drag = new QDrag(this);
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction);
        return;
    }
    QLabel::mouseMoveEvent(event);
}

void FittedLabel::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragStart.reset();
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        offerSelection();
}

void FittedLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    QLabel::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        offerSelection();
}
