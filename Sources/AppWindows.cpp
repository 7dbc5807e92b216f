#include "AppWindows.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

void AppWindows::hideAll(const QWidget *keep)
{
    // Hiding one window can hide or delete others (a dialog's child popup).
    QList<QPointer<QWidget>> windows;
    for (QWidget *widget : QApplication::topLevelWidgets())
        windows.append(widget);
    for (const QPointer<QWidget> &window : windows) {
        if (!window || window == keep || !window->isVisible() || isTrayIcon(window))
            continue;
        window->hide();
    }
}

bool AppWindows::isTrayIcon(const QWidget *widget)
{
    return widget && qstrcmp(widget->metaObject()->className(), "QSystemTrayIconSys") == 0;
}
