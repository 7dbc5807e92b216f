#include "OverlayKeyFilter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <QWindow>

OverlayKeyFilter::OverlayKeyFilter(QWidget *panel, QObject *parent)
    : QObject(parent)
    , m_panel(panel)
{
}

bool OverlayKeyFilter::focusIsTextView() const
{
    QWidget *focus = QApplication::focusWidget();
    // A field the user types in keeps its keys. Read-only text (the advice
    // document, the headline) copies its own selection, and with nothing
    // selected leaves the key to the panel's copy of the advice: a click on
    // it only gave it the focus.
    if (const auto *edit = qobject_cast<QTextEdit *>(focus))
        return !edit->isReadOnly() || edit->textCursor().hasSelection();
    if (const auto *edit = qobject_cast<QPlainTextEdit *>(focus))
        return !edit->isReadOnly() || edit->textCursor().hasSelection();
    if (const auto *edit = qobject_cast<QLineEdit *>(focus))
        return !edit->isReadOnly() || edit->hasSelectedText();
    const auto *label = qobject_cast<QLabel *>(focus);
    return label && label->hasSelectedText();
}

bool OverlayKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    // A key press is delivered to its window first and then forwarded to the
    // focus widget: looking only at the window's delivery sees it once.
    if (event->type() != QEvent::KeyPress || !watched->isWindowType())
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;

    if (key->key() == Qt::Key_Escape) {
        // The panel's key only where the panel has the keyboard: another
        // window of the app does what it does with it (a dialog closes), and
        // a pop-up open over the panel (a menu, a list) closes on it.
        if (!m_panel || watched != m_panel->windowHandle() || QApplication::activeWindow() != m_panel
            || QApplication::activePopupWidget())
            return false;
        if (onEscape)
            onEscape();
        return true;
    }
    if (key->key() == Qt::Key_C && modifiers == Qt::ControlModifier) {
        if (!m_panel || QApplication::activeWindow() != m_panel || focusIsTextView() || !onCopyAdvisory)
            return false;
        return onCopyAdvisory();
    }
    return false;
}
