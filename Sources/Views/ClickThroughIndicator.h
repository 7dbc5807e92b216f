#pragma once

#include <QWidget>

class QLabel;

// Shown while clicks pass through the overlay: the crossed-out pointer and the
// keycap of the hot key that switches it off.
class ClickThroughIndicator : public QWidget
{
    Q_OBJECT

public:
    explicit ClickThroughIndicator(QWidget *parent = nullptr);

    // The tooltip names the tray menu only while a tray exists.
    static QString helpText();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The key, as the layout types it now.
    void refreshKeys();

    QLabel *m_keycap;
};
