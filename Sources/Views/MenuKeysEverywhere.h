#pragma once

#include <QObject>

// Makes the keys shown in every menu of the app work while it is open: each
// menu is watched (MenuKeyShortcuts) as it shows, also the standard menus
// that Qt's text fields build for themselves, which show their keys in the
// item's text rather than as its shortcut.
class MenuKeysEverywhere : public QObject
{
    Q_OBJECT

public:
    explicit MenuKeysEverywhere(QObject *parent = nullptr);
    ~MenuKeysEverywhere() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
