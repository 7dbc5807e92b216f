#pragma once

#include <QClipboard>
#include <QLabel>
#include <QPoint>

#include <optional>

// Selectable plain text fitted to the label: wrapped at words, a word wider
// than the label broken where it reaches the edge, at most `lines` lines with
// the last ending in "…" when more follows (hovering shows the whole text).
// What it shows carries line separators and an ellipsis of the fit's own, so
// every way the selection leaves the label (Ctrl+C, its menu's Copy, the
// X11 selection, a drag) carries the words of the text itself instead.
class FittedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit FittedLabel(int lines, QWidget *parent = nullptr);

    // The text to show; its accessible name.
    void setFullText(const QString &text);
    const QString &fullText() const { return m_fullText; }
    // The part of the text that the selection shows.
    QString selectedFullText() const;

protected:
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

    int m_lines;
    QString m_fullText;
    // Where a press on the selected words began: moved far enough, it drags them.
    std::optional<QPoint> m_dragStart;
};
