#pragma once

#include "SecondaryWindow.h"

class QScrollArea;

// The shell's settings window, titled "Kelvrin Settings" (450 x 660 at
// first): the settings page followed by the knowledge import, scrolling when
// they are taller than the window, above a Close button. Kept when closed and
// shown again by the next "Settings...".
class SettingsWindow : public SecondaryWindow
{
    Q_OBJECT

public:
    // `page` may be null (the knowledge import alone); the window takes it over.
    explicit SettingsWindow(QWidget *page, QWidget *parent = nullptr);

    QWidget *page() const { return m_page; }
    QWidget *firstControl() const override;

Q_SIGNALS:
    void addKnowledgeRequested();

private:
    QWidget *m_page;
};
