#include "TrayController.h"

#include "MenuBuilder.h"
#include "MenuKeyShortcuts.h"
#include "MenuShortcutFilter.h"
#include "OverlayWindow.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

QIcon TrayController::icon()
{
    // A small waveform, drawn so the app ships no image files. The panel may
    // be light or dark and the icon cannot know which: white bars on a
    // mid-blue tile stand out from white and from black alike. Drawn for
    // each size a panel asks, on a 22-unit grid: at twice the scale the tray
    // gets a sharp 44-pixel picture, not a 22-pixel one enlarged.
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 44, 48, 64, 88}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 22.0, size / 22.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x0A, 0x6C, 0xD8));
        painter.drawRoundedRect(QRectF(1, 1, 20, 20), 5, 5);
        painter.setBrush(Qt::white);
        const int heights[] = {4, 9, 14, 8, 11, 4};
        for (int i = 0; i < 6; ++i) {
            const int h = heights[i];
            painter.drawRoundedRect(QRectF(3.4 + i * 2.7, (22 - h) / 2.0, 1.7, h), 0.8, 0.8);
        }
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

TrayController::TrayController(MenuBuilder &builder, QObject *parent)
    : QObject(parent)
    , m_builder(builder)
    , m_menu(new QMenu)
{
    m_menu->setObjectName(QStringLiteral("KelvrinMenu"));
    connect(m_menu, &QMenu::aboutToShow, this, &TrayController::rebuild);
    // The keys the menu shows work in every window of the app, as well as in the open menu.
    if (qApp)
        qApp->installEventFilter(new MenuShortcutFilter([&builder](QMenu &menu) { builder.populate(menu); }, this));
}

TrayController::~TrayController()
{
    delete m_tray;
    delete m_menu;
}

void TrayController::rebuild()
{
    m_menu->clear();
    m_builder.populate(*m_menu);
    // The keys the items show work while the menu is open.
    MenuKeyShortcuts::watch(m_menu);
}

void TrayController::attach(OverlayWindow *overlay)
{
    // Made and shown whether or not a tray exists yet: a panel that starts
    // after the app (the usual order at login) takes the icon when it comes.
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(icon());
        m_tray->setToolTip(QStringLiteral("Kelvrin"));
        m_tray->setContextMenu(m_menu);
        // A left click opens the same menu; the app has no window to show instead.
        QPointer<QMenu> menu(m_menu);
        connect(m_tray, &QSystemTrayIcon::activated, this, [menu](QSystemTrayIcon::ActivationReason reason) {
            if (menu && reason == QSystemTrayIcon::Trigger && !menu->isVisible())
                menu->popup(QCursor::pos());
        });
        m_tray->show();
    }
    if (overlay) {
        QPointer<QMenu> menu(m_menu);
        overlay->onContextMenu = [menu](const QPoint &position) {
            if (menu)
                menu->popup(position);
        };
    }
}
