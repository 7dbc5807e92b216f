#include "MenuShortcutFilter.h"

#include "MenuKeyShortcuts.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>

#include <memory>

MenuShortcutFilter::MenuShortcutFilter(std::function<void(QMenu &)> populate, QObject *parent)
    : QObject(parent)
    , m_populate(std::move(populate))
{
}

bool MenuShortcutFilter::eventFilter(QObject *watched, QEvent *event)
{
    // A key press reaches its window first and is then forwarded to the focus
    // widget: looking only at the window's delivery sees it once.
    if (event->type() != QEvent::KeyPress || !watched->isWindowType() || !m_populate)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // Every key the menu shows holds Ctrl, Alt or Meta: typing costs no menu.
    if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) || key->isAutoRepeat())
        return false;
    if (QApplication::activePopupWidget() || !QApplication::activeWindow())
        return false;
    auto menu = std::make_unique<QMenu>();
    m_populate(*menu);
    QAction *action = MenuKeyShortcuts::actionFor(*menu, *key);
    if (!action)
        return false;
    // The item may end the app or rebuild what it reads: the menu goes later.
    QMenu *held = menu.release();
    QPointer<QAction> chosen(action);
    chosen->trigger();
    held->deleteLater();
    return true;
}
