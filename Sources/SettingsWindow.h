#pragma once

#include <QWidget>

class QScrollArea;

// The shell's settings window, 450 x 660, titled "Kelvrin Settings": the
// settings page followed by the knowledge import, scrolling when large fonts
// make them taller than the window, above a Close button; Escape closes it
// too. Kept when closed and shown again by the next "Settings...".
class SettingsWindow : public QWidget
{
    Q_OBJECT

public:
    // `page` may be null (the knowledge import alone); the window takes it over.
    explicit SettingsWindow(QWidget *page, QWidget *parent = nullptr);

    QWidget *page() const { return m_page; }

Q_SIGNALS:
    void addKnowledgeRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *m_page;
};
