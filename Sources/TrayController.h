#pragma once

#include <QObject>
#include <QPointer>

class MenuBuilder;
class OverlayWindow;
class QMenu;
class QSystemTrayIcon;

// The app's menu where the user finds it: a tray icon titled "Kelvrin" where
// the desktop hosts one, otherwise the overlay's context menu. The menu is
// rebuilt each time it opens.
class TrayController : public QObject
{
    Q_OBJECT

public:
    explicit TrayController(MenuBuilder &builder, QObject *parent = nullptr);
    ~TrayController() override;

    // Shows the tray icon when a tray exists; always offers the menu on the overlay.
    void attach(OverlayWindow *overlay);
    bool hasTrayIcon() const { return m_tray != nullptr; }
    QMenu *menu() const { return m_menu; }

private:
    void rebuild();

    MenuBuilder &m_builder;
    QMenu *m_menu;
    QSystemTrayIcon *m_tray = nullptr;
};
