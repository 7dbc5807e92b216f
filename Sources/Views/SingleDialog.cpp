#include "SingleDialog.h"

#include <QDialog>

bool SingleDialog::bringForward() const
{
    QDialog *dialog = m_dialog;
    // A dialog closed and not yet deleted is gone for the user.
    if (!dialog || !dialog->isVisible())
        return false;
    if (dialog->isVisible() && dialog->testAttribute(Qt::WA_DontShowOnScreen)) {
        // Drawn by the desktop's own toolkit (the GTK file chooser): Qt's
        // window stands for it unseen, so only showing it again brings the
        // toolkit's window forward. It keeps where the user was in it.
        dialog->hide();
        dialog->open();
        return true;
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return true;
}
