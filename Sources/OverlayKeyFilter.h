#pragma once

#include <QObject>

#include <functional>

class QWidget;

// The app-wide key handling of the overlay: Escape with the overlay active
// runs the overlay's Escape action (an open menu or list gets it first, and
// in any other window of the app it does what that window does), and Ctrl+C
// with the overlay active runs the copy action, which says whether it used
// the key, unless a field the user types in or selected text has the focus. Sees each key
// press once, as it reaches a window, before any widget does.
class OverlayKeyFilter : public QObject
{
    Q_OBJECT

public:
    explicit OverlayKeyFilter(QWidget *panel, QObject *parent = nullptr);

    std::function<void()> onEscape;
    std::function<bool()> onCopyAdvisory;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool focusIsTextView() const;

    QWidget *m_panel;
};
