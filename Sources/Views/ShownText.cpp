#include "ShownText.h"

#include "EmojiObject.h"
#include "EmojiPictures.h"
#include "InertTextDocument.h"
#include "LongRuns.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <atomic>

namespace {

std::atomic<qint64> laidOut{0};

} // namespace

ShownText::ShownText(const QString &text, const QFont &font, qreal width,
                     const QList<QTextLayout::FormatRange> &formats)
    : m_text(text)
    , m_font(font)
    , m_document(std::make_unique<InertTextDocument>())
{
    m_document->setUndoRedoEnabled(false);
    m_document->setDocumentMargin(0);
    m_document->setDefaultFont(font);
    EmojiObject::install(m_document.get());
    // Its width first: the text is laid out once, at that width.
    setWidth(width);

    // One block: a line end breaks the line, as it does in a label.
    QString plain = text;
    plain.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const QString broken = LongRuns::broken(plain);
    // Where each character of the text stands in `broken` (the breaks put in come between).
    QList<int> inBroken(text.size() + 1);
    qsizetype at = 0;
    for (qsizetype i = 0; i < plain.size(); ++i, ++at) {
        while (at < broken.size() && broken.at(at) == LongRuns::breakCharacter && plain.at(i) != LongRuns::breakCharacter)
            ++at;
        inBroken[i] = int(at);
    }
    inBroken[text.size()] = int(broken.size());
    // And where each character of `broken` stands in the document: an emoji is one position.
    const QList<EmojiPictures::Span> emoji = EmojiPictures::instance().find(broken, font);
    QList<int> inDocument(broken.size() + 1);
    int position = 0;
    qsizetype next = 0;
    for (qsizetype i = 0; i < broken.size();) {
        if (next < emoji.size() && emoji[next].start == i) {
            for (qsizetype k = 0; k < emoji[next].length; ++k)
                inDocument[i + k] = position;
            i += emoji[next++].length;
        } else {
            inDocument[i++] = position;
        }
        ++position;
    }
    inDocument[broken.size()] = position;
    m_shown.resize(text.size() + 1);
    for (qsizetype i = 0; i <= text.size(); ++i)
        m_shown[i] = inDocument[inBroken[i]];

    // One edit: the document lays its block out once, not after each piece.
    // The block keeps its shaped glyphs, so a paint does not shape the text
    // again (a document frees them after each layout).
    m_document->firstBlock().layout()->setCacheEnabled(true);
    QTextCursor cursor(m_document.get());
    cursor.beginEditBlock();
    EmojiObject::insertText(cursor, broken, QTextCharFormat());
    for (const QTextLayout::FormatRange &range : formats) {
        if (range.length <= 0 || range.start < 0 || range.start + range.length > text.size())
            continue;
        cursor.setPosition(shownPosition(range.start));
        cursor.setPosition(shownPosition(range.start + range.length), QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(range.format);
    }
    cursor.endEditBlock();
    laidOut += m_document->characterCount() - 1;
}

ShownText::~ShownText() = default;

void ShownText::setWidth(qreal width)
{
    if (width == m_width)
        return;
    const bool wrapped = width >= 0;
    if (wrapped != (m_width >= 0) || m_width == -2) {
        QTextOption option(Qt::AlignLeft);
        option.setWrapMode(wrapped ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        m_document->setDefaultTextOption(option);
    }
    m_width = width;
    m_document->setTextWidth(wrapped ? width : -1);
    laidOut += m_document->characterCount() - 1; // an empty document counts 1
}

qint64 ShownText::charactersLaidOut()
{
    return laidOut;
}

QSizeF ShownText::size() const
{
    return m_document->size();
}

qreal ShownText::naturalWidth() const
{
    qreal widest = 0;
    const QTextLayout *layout = m_document->firstBlock().layout();
    for (int line = 0; line < layout->lineCount(); ++line)
        widest = std::max(widest, layout->lineAt(line).naturalTextWidth());
    return widest;
}

int ShownText::lineCount() const
{
    m_document->size(); // lays the text out
    return m_document->firstBlock().layout()->lineCount();
}

QList<qsizetype> ShownText::lineStarts() const
{
    m_document->size();
    QList<qsizetype> starts;
    const QTextLayout *layout = m_document->firstBlock().layout();
    for (int line = 0; line < layout->lineCount(); ++line)
        starts.append(textPosition(layout->lineAt(line).textStart()));
    return starts;
}

qsizetype ShownText::positionAt(qreal x) const
{
    m_document->size();
    const QTextLayout *layout = m_document->firstBlock().layout();
    if (layout->lineCount() == 0)
        return 0;
    return textPosition(layout->lineAt(0).xToCursor(x, QTextLine::CursorBetweenCharacters));
}

qreal ShownText::xAt(qsizetype position) const
{
    m_document->size();
    const QTextLayout *layout = m_document->firstBlock().layout();
    if (layout->lineCount() == 0)
        return 0;
    return layout->lineAt(0).cursorToX(shownPosition(position));
}

int ShownText::shownPosition(qsizetype textPosition) const
{
    return m_shown[std::clamp<qsizetype>(textPosition, 0, m_text.size())];
}

qsizetype ShownText::textPosition(int shownPosition) const
{
    // The first position of the text shown at or after it.
    const auto found = std::lower_bound(m_shown.cbegin(), m_shown.cend(), shownPosition);
    return found == m_shown.cend() ? m_text.size() : qsizetype(found - m_shown.cbegin());
}

void ShownText::draw(QPainter *painter, const QPointF &topLeft, const QColor &color, qsizetype selectionStart,
                     qsizetype selectionEnd, const QColor &selection, const QColor &selectedText) const
{
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, color);
    if (selectionStart >= 0 && selectionEnd > selectionStart) {
        QAbstractTextDocumentLayout::Selection selected;
        selected.cursor = QTextCursor(m_document.get());
        selected.cursor.setPosition(shownPosition(selectionStart));
        selected.cursor.setPosition(shownPosition(selectionEnd), QTextCursor::KeepAnchor);
        selected.format.setBackground(selection);
        selected.format.setForeground(selectedText);
        context.selections.append(selected);
    }
    const QRectF visible = painter->clipBoundingRect();
    if (!visible.isEmpty())
        context.clip = visible.translated(-topLeft);
    painter->save();
    painter->translate(topLeft);
    m_document->documentLayout()->draw(painter, context);
    painter->restore();
}
