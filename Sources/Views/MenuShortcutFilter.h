#pragma once

#include <QObject>

#include <functional>

class QMenu;

// Makes the shortcut shown beside an item of the app's menu work wherever the
// app has the keyboard (the overlay, Settings, any sheet), not only while the
// menu is open: a key press that an item shows runs that item. The menu is
// built afresh for the look-up, so the keys are always those it shows. Keys
// pressed in an open pop-up are the pop-up's (MenuKeyShortcuts serves the
// app's menu there).
class MenuShortcutFilter : public QObject
{
    Q_OBJECT

public:
    // `populate` fills a menu as the app's menu is filled.
    explicit MenuShortcutFilter(std::function<void(QMenu &)> populate, QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void(QMenu &)> m_populate;
};
