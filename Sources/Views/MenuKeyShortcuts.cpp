#include "MenuKeyShortcuts.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>

#include <algorithm>

namespace {

// The keys an item shows: its shortcuts, or, in the standard menus of Qt's
// text fields, the key written after a tab in its text.
QList<QKeySequence> shownShortcuts(const QAction &action)
{
    QList<QKeySequence> shortcuts = action.shortcuts();
    if (shortcuts.isEmpty()) {
        const QString text = action.text();
        if (const qsizetype tab = text.lastIndexOf(QLatin1Char('\t')); tab >= 0) {
            const QKeySequence shown = QKeySequence::fromString(text.mid(tab + 1), QKeySequence::NativeText);
            if (!shown.isEmpty())
                shortcuts.append(shown);
        }
    }
    return shortcuts;
}

bool isShortcutOf(const QAction &action, const QKeySequence &pressed)
{
    const QList<QKeySequence> shortcuts = shownShortcuts(action);
    return std::any_of(shortcuts.begin(), shortcuts.end(),
                       [&](const QKeySequence &shortcut) { return shortcut.matches(pressed) == QKeySequence::ExactMatch; });
}

QAction *findIn(const QMenu &menu, const QList<QKeySequence> &pressed)
{
    const QList<QAction *> actions = menu.actions();
    for (QAction *action : actions) {
        if (!action->isVisible() || !action->isEnabled() || action->isSeparator())
            continue;
        if (const QMenu *submenu = action->menu()) {
            if (QAction *found = findIn(*submenu, pressed))
                return found;
            continue;
        }
        for (const QKeySequence &keys : pressed) {
            if (isShortcutOf(*action, keys))
                return action;
        }
    }
    return nullptr;
}

// The modifier a key press of a modifier key adds; none for other keys.
Qt::KeyboardModifier modifierOf(int key)
{
    switch (key) {
    case Qt::Key_Control:
        return Qt::ControlModifier;
    case Qt::Key_Alt:
        return Qt::AltModifier;
    case Qt::Key_Shift:
        return Qt::ShiftModifier;
    case Qt::Key_Meta:
        return Qt::MetaModifier;
    default:
        return Qt::NoModifier;
    }
}

bool showsShortcutWith(const QMenu &menu, Qt::KeyboardModifier modifier)
{
    const QList<QAction *> actions = menu.actions();
    return std::any_of(actions.begin(), actions.end(), [modifier](const QAction *action) {
        if (const QMenu *submenu = action->menu())
            return showsShortcutWith(*submenu, modifier);
        const QList<QKeySequence> shortcuts = shownShortcuts(*action);
        return std::any_of(shortcuts.begin(), shortcuts.end(), [modifier](const QKeySequence &shortcut) {
            return !shortcut.isEmpty() && (shortcut[0].keyboardModifiers() & modifier);
        });
    });
}

QMenu *parentMenu(const QMenu *menu)
{
    return qobject_cast<QMenu *>(menu->parentWidget());
}

} // namespace

void MenuKeyShortcuts::watch(QMenu *menu)
{
    if (!menu)
        return;
    // One filter per menu, kept with it.
    auto *filter = menu->findChild<MenuKeyShortcuts *>(QString(), Qt::FindDirectChildrenOnly);
    if (!filter) {
        filter = new MenuKeyShortcuts(menu);
        menu->installEventFilter(filter);
    }
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions) {
        if (QMenu *submenu = action->menu())
            watch(submenu);
    }
}

QAction *MenuKeyShortcuts::actionFor(const QMenu &menu, const QKeyEvent &key)
{
    const auto code = Qt::Key(key.key());
    if (code == Qt::Key_unknown || code == Qt::Key_Control || code == Qt::Key_Shift
        || code == Qt::Key_Alt || code == Qt::Key_Meta || code == Qt::Key_AltGr)
        return nullptr;
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    // A character typed with Shift ("?" on many layouts) is shown without it.
    QList<QKeySequence> pressed{QKeySequence(QKeyCombination(modifiers, code))};
    if (modifiers & Qt::ShiftModifier)
        pressed.append(QKeySequence(QKeyCombination(modifiers & ~Qt::ShiftModifier, code)));
    return findIn(menu, pressed);
}

bool MenuKeyShortcuts::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *menu = qobject_cast<QMenu *>(watched);
    if (!menu)
        return false;
    // The whole menu counts, also from an open submenu.
    QMenu *root = menu;
    while (QMenu *parent = parentMenu(root))
        root = parent;
    const auto *key = static_cast<QKeyEvent *>(event);
    // Alt alone closes a menu: held on the way to a key the menu shows, it must not.
    if (const Qt::KeyboardModifier modifier = modifierOf(key->key()); modifier != Qt::NoModifier)
        return showsShortcutWith(*root, modifier);
    QAction *action = actionFor(*root, *key);
    if (!action)
        return false;
    // As a click on the item: the menus close first, then the item runs (if
    // closing a menu did not take it away).
    QPointer<QAction> chosen(action);
    for (QMenu *open = menu; open; open = parentMenu(open))
        open->hide();
    if (chosen)
        chosen->trigger();
    return true;
}
