#pragma once

#include <QObject>
#include <QPointer>

class MenuBuilder;
class OverlayWindow;
class QIcon;
class QMenu;
class QSystemTrayIcon;

// The app's menu where the user finds it: on a tray icon titled "Kelvrin"
// (either click) whenever the desktop hosts a tray, also one that appears
// after launch, and always on the overlay's context menu. The menu is rebuilt
// each time it opens; the keys it shows work wherever the app has the keyboard.
class TrayController : public QObject
{
    Q_OBJECT

public:
    explicit TrayController(MenuBuilder &builder, QObject *parent = nullptr);
    ~TrayController() override;

    // Offers the tray icon (it shows once a tray exists) and the menu on the overlay.
    void attach(OverlayWindow *overlay);
    bool hasTrayIcon() const { return m_tray != nullptr; }
    // The tray's icon, readable on light and dark panels.
    static QIcon icon();
    QMenu *menu() const { return m_menu; }

private:
    void rebuild();

    MenuBuilder &m_builder;
    QMenu *m_menu;
    QSystemTrayIcon *m_tray = nullptr;
};
