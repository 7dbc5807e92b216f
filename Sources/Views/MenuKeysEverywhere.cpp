#include "MenuKeysEverywhere.h"

#include "MenuKeyShortcuts.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMenu>

MenuKeysEverywhere::MenuKeysEverywhere(QObject *parent)
    : QObject(parent)
{
    QCoreApplication::instance()->installEventFilter(this);
}

MenuKeysEverywhere::~MenuKeysEverywhere()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

bool MenuKeysEverywhere::eventFilter(QObject *watched, QEvent *event)
{
    // Before the menu takes the keyboard: the keys come after it shows.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        if (auto *menu = qobject_cast<QMenu *>(watched))
            MenuKeyShortcuts::watch(menu);
    }
    return false;
}
