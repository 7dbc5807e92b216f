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
    void restackOwnedWindows();

    QPointer<QWidget> m_panel;
    bool m_panelMapped = false;
};
