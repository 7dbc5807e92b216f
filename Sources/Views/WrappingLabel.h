#pragma once

#include <QColor>
#include <QLabel>
#include <QList>
#include <QTextLayout>

#include <memory>

class ShownText;

// A plain-text label that wraps at words and, where a word is wider than the
// label (a hash, a long identifier), inside the word: its longest word never
// widens the row it stands in. Its text stays as given; it is laid out and
// drawn as ShownText (long runs broken cheaply, emoji from pictures).
//
// The text is laid out once per width and kept: a streamed bullet asks for
// its height and paints many times between changes, and a long text costs a
// full layout each time.
class WrappingLabel : public QLabel
{
    Q_OBJECT

public:
    explicit WrappingLabel(const QString &text = QString(), QWidget *parent = nullptr);
    ~WrappingLabel() override;

    // Use in place of setText: it keeps the layouts in step with the text.
    void setWrappedText(const QString &text);
    // A text from the model: its inline marks ("**bold**", "*italic*",
    // `code`) show as what they mark, never as themselves (InlineMarks);
    // text() is what shows.
    void setMarkedText(const QString &text);
    // Behind code in a marked text; the overlay's dark code colour unless set.
    void setCodeBackground(const QColor &color);
    // The styled parts of text() (bold, italic, code), as positions in it.
    const QList<QTextLayout::FormatRange> &formats() const { return m_formats; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

    // How many times the text has been laid out (to see that layouts are kept).
    int layoutCount() const { return m_layoutCount; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showText(const QString &shown, QList<QTextLayout::FormatRange> formats);

    struct Laid
    {
        int width = -1;
        QString text;
        QFont font;
        int formatsVersion = 0;
        std::unique_ptr<ShownText> shown;
        int height = 0;
    };
    // The text laid out at `width` (inside the margins).
    const Laid &laidOut(int width) const;

    // The few widths layouts ask about: the label's own, the widths its row
    // and the rows around it are hinted at, the one it is given.
    static constexpr int keptWidths = 6;
    mutable Laid m_laid[keptWidths];
    mutable int m_nextSlot = 0;
    mutable int m_layoutCount = 0;
    mutable int m_naturalWidth = -1;
    mutable QString m_naturalFor;
    mutable QFont m_naturalFont;
    mutable int m_naturalFormatsVersion = -1;
    // The styled parts of the text shown, and a count of their changes.
    QList<QTextLayout::FormatRange> m_formats;
    int m_formatsVersion = 0;
    QColor m_codeBackground;
};
