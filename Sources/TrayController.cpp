#include "TrayController.h"

#include "MenuBuilder.h"
#include "MenuKeyShortcuts.h"
#include "OverlayWindow.h"

#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace {

// A small waveform, drawn so the app ships no image files.
QIcon waveformIcon()
{
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(230, 230, 235));
    const int heights[] = {6, 12, 18, 10, 14, 6};
    for (int i = 0; i < 6; ++i) {
        const int h = heights[i];
        painter.drawRoundedRect(QRectF(1.5 + i * 3.4, (22 - h) / 2.0, 2.2, h), 1, 1);
    }
    return QIcon(pixmap);
}

} // namespace

TrayController::TrayController(MenuBuilder &builder, QObject *parent)
    : QObject(parent)
    , m_builder(builder)
    , m_menu(new QMenu)
{
    m_menu->setObjectName(QStringLiteral("KelvrinMenu"));
    connect(m_menu, &QMenu::aboutToShow, this, &TrayController::rebuild);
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
        m_tray = new QSystemTrayIcon(waveformIcon());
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
