#pragma once

#include <QDialog>
#include <QPointer>

// The one dialog of a kind that a window has open (a file chooser, a
// question): asked for again while it is open, that one comes forward and
// takes the keyboard instead of a second one opening behind it.
class SingleDialog
{
public:
    // Brings the open dialog forward; false when none is shown.
    bool bringForward() const;
    void hold(QDialog *dialog) { m_dialog = dialog; }
    QDialog *dialog() const { return m_dialog; }

private:
    QPointer<QDialog> m_dialog;
};
