#include "AppWindows.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

void AppWindows::hideAll(const QWidget *keep)
{
    // An open pop-up (a menu, a drop-down list) is closed rather than kept:
    // it holds the keyboard, and nothing would bring it back as it was.
    while (QWidget *popup = QApplication::activePopupWidget()) {
        popup->close();
        if (QApplication::activePopupWidget() != popup)
            continue;
        // One that refuses to close is hidden.
        popup->hide();
        if (QApplication::activePopupWidget() == popup)
            break;
    }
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
