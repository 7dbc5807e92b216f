#pragma once

#include <QObject>

class QAction;
class QKeyEvent;
class QMenu;

// Makes the shortcut shown beside a menu item work while its menu is open.
// An open menu holds the keyboard and Qt never looks at the shortcuts of a
// pop-up menu's own items, so a key the item shows would do nothing there.
// Watching a menu (and the submenus it holds), this runs the item whose
// shortcut is pressed as choosing it would: the menus close, then it runs.
// An item without a shortcut that shows a key after a tab in its text (the
// standard menus of Qt's text fields) counts as having that key.
class MenuKeyShortcuts : public QObject
{
    Q_OBJECT

public:
    // Watches `menu` and its submenus; call again after rebuilding them.
    static void watch(QMenu *menu);

    // The enabled item of `menu` or its submenus whose shortcut the key is.
    static QAction *actionFor(const QMenu &menu, const QKeyEvent &key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
