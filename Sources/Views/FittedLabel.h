#pragma once

#include <QClipboard>
#include <QLabel>
#include <QPoint>

#include <memory>
#include <optional>

class ShownText;

// Selectable plain text fitted to the label: wrapped at words, a word wider
// than the label broken where it reaches the edge, at most `lines` lines with
// the last ending in "…" when more follows (hovering shows the whole text).
// What it shows carries line separators and an ellipsis of the fit's own, so
// every way the selection leaves the label (Ctrl+C, its menu's Copy, the
// X11 selection, a drag) carries the words of the text itself instead.
//
// Only the start of the text that can show is laid out (TextFit), and the
// label draws what it shows as ShownText (emoji from pictures, long runs
// broken cheaply), measured the same way: a first line of 16,000 characters
// or of emoji costs what the three lines shown do.
class FittedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit FittedLabel(int lines, QWidget *parent = nullptr);
    ~FittedLabel() override;

    // The text to show; its accessible name.
    void setFullText(const QString &text);
    const QString &fullText() const { return m_fullText; }
    // The part of the text that the selection shows.
    QString selectedFullText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void fit();
    void copySelection(QClipboard::Mode mode) const;
    // The X11 selection follows a selection the mouse or the keyboard just made.
    void offerSelection() const;

    // What the label shows, laid out at `width` (inside the margins).
    const ShownText &shown(int width) const;

    int m_lines;
    QString m_fullText;
    mutable std::unique_ptr<ShownText> m_shown;
    // Where a press on the selected words began: moved far enough, it drags them.
    std::optional<QPoint> m_dragStart;
};
