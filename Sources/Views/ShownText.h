#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <memory>

class QPainter;
class QTextDocument;

// Plain text from outside as a view lays it out and draws it: wrapped at
// words, a word wider than the width broken where it reaches the edge, its
// long unbroken runs given places to wrap (LongRuns), its emoji drawn from
// pictures made once (EmojiObject), so neither a 16,000-character word nor
// a line of emoji costs more than the same length of words. A line end
// ("\n", U+2028) starts a new line. Laid out at one width at a time, and
// kept: asking again at the same width costs nothing.
class ShownText
{
public:
    // Laid out at `width` (see setWidth) once asked for its size or lines.
    // `formats` style parts of the text (bold, code), as positions in it.
    ShownText(const QString &text, const QFont &font, qreal width = -1,
              const QList<QTextLayout::FormatRange> &formats = {});
    ~ShownText();
    ShownText(const ShownText &) = delete;
    ShownText &operator=(const ShownText &) = delete;

    const QString &text() const { return m_text; }
    const QFont &font() const { return m_font; }

    // Lays the text out `width` wide; a negative width lays it out on one
    // line, never wrapped. Nothing happens when it is laid out so already.
    void setWidth(qreal width);
    qreal width() const { return m_width; }
    // The size laid out at the width.
    QSizeF size() const;
    // The widest line, laid out at the width.
    qreal naturalWidth() const;
    int lineCount() const;
    // Where each line starts, as positions in the text.
    QList<qsizetype> lineStarts() const;
    // The position in the text nearest to `x` on the first line (a
    // grapheme boundary: an emoji is never cut).
    qsizetype positionAt(qreal x) const;
    // The x of a position in the text on the first line.
    qreal xAt(qsizetype position) const;

    // Draws the text with its top left at `topLeft`, in `color`; the text
    // from `selectionStart` to `selectionEnd` (positions in the text) on the
    // palette's selection colours.
    void draw(QPainter *painter, const QPointF &topLeft, const QColor &color, qsizetype selectionStart = -1,
              qsizetype selectionEnd = -1, const QColor &selection = QColor(), const QColor &selectedText = QColor()) const;

    QTextDocument *document() const { return m_document.get(); }

    // How many characters all shown texts were laid out with so far, each
    // layout counted (a new text, a new width): the work the views did.
    static qint64 charactersLaidOut();

    // The positions in the document that the text's positions stand at (an
    // emoji is one position there; a break put in one more).
    int shownPosition(qsizetype textPosition) const;
    qsizetype textPosition(int shownPosition) const;

private:
    QString m_text;
    QFont m_font;
    qreal m_width = -2;
    std::unique_ptr<QTextDocument> m_document;
    // For each position in the text (and its end), its position in the document.
    QList<int> m_shown;
};
