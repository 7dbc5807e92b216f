#pragma once

#include <QMargins>
#include <QPointer>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

class QPushButton;

// A window of the app beside the overlay (settings, the preparation sheets,
// the histories, updates, welcome), behaving as a desktop's dialog does:
// - Escape closes it, and Return presses the focused push button, else its
//   default button (`QPushButton::setDefault`), when the focus widget leaves
//   the key unused (a text editor keeps Return, an open list keeps Escape);
// - it opens at the size the user left it (else its preferred size), never
//   smaller than its minimum, and inside the free area of its screen (the
//   screen less its panels), its frame included;
// - a value widget (list box, spin box, slider) in its pages takes the wheel
//   only once it has the focus, so the wheel scrolls the page.
class SecondaryWindow : public QWidget
{
    Q_OBJECT

public:
    // `sizeName` names the remembered size in the user defaults.
    SecondaryWindow(const QString &sizeName, QSize preferred, QSize minimum, QWidget *parent = nullptr);

    QSize preferredSize() const { return m_preferred; }
    // The size it opens at: the remembered one when there is one.
    QSize openingSize() const;
    QString sizeKey() const;

    // The control the window opens on, the first one a user acts on: it
    // takes the focus as the window opens, unless a control of the window
    // has it already (kept from an earlier opening).
    void setFirstControl(QWidget *control) { m_firstControl = control; }
    virtual QWidget *firstControl() const;

    // The visible, enabled push button of this window that Return presses, if any.
    QPushButton *defaultButton() const;

    // Where a window opens: its client rectangle for `size` (frame `frame`
    // around it), centred on `centre` and moved and shrunk, no further than
    // `minimum`, to keep its frame inside `freeArea`.
    static QRect placement(QSize size, QSize minimum, const QMargins &frame, const QRect &freeArea, QPoint centre);

    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    QRect freeArea(QPoint near) const;
    void place();
    // Once the window manager has framed it, brings the frame inside the free area.
    void fitFrame();

    QPointer<QWidget> m_firstControl;
    QString m_sizeName;
    QSize m_preferred;
    QSize m_fittedSize; // the size this window last gave itself
    bool m_placed = false;
    bool m_fitFramePending = false;
};
