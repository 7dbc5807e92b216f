#pragma once

class QMenu;

// Fills the app's menu (the tray icon's, or the overlay's context menu where
// no tray exists). Called every time the menu is about to show, so check
// marks and titles reflect the current state.
class MenuBuilder
{
public:
    virtual ~MenuBuilder() = default;

    virtual void populate(QMenu &menu) = 0;
};
