#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Keeps the app's own windows (alerts, settings, history, onboarding, the
// update window) above the always-on-top panel: each top-level window without
// an owner is made transient for the panel as it is shown, so the window
// manager stacks it over the panel (and in the panel's layer) while the panel
// stays above every other application. Menus, tool tips and the panel itself
// are left alone.
//
// A dialog that the desktop draws itself (the GTK file chooser that Qt uses
// under the GTK platform theme) is shown by its own toolkit before the Qt
// dialog gets its Show, owned by whatever the Qt dialog's window names then:
// so a dialog is also given its owner as soon as its native window exists.
class OverlayStacking : public QObject
{
    Q_OBJECT

public:
    explicit OverlayStacking(QWidget *panel, QObject *parent = nullptr);
    ~OverlayStacking() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isOwnedWindow(QWidget *widget) const;
    void giveOwner(QWidget *widget);
    void restackOwnedWindows();

    QPointer<QWidget> m_panel;
    bool m_panelMapped = false;
};
