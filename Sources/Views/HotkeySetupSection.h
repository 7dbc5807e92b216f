#pragma once

#include <QPointer>
#include <QWidget>

class HotkeySetupModel;
class QLabel;
class QPushButton;

// The hot-key part of the welcome window and of Settings: which keys work in
// this session, the button that adds them to the desktop's own shortcuts (or
// the commands to bind elsewhere), where the tray and the panic hide are.
class HotkeySetupSection : public QWidget
{
    Q_OBJECT

public:
    explicit HotkeySetupSection(HotkeySetupModel &model, QWidget *parent = nullptr);

private:
    void refresh();

    QPointer<HotkeySetupModel> m_model;
    QLabel *m_summary = nullptr;
    QPushButton *m_action = nullptr;
    QPushButton *m_remove = nullptr;
    QLabel *m_result = nullptr;
    QLabel *m_commands = nullptr;
    QLabel *m_tray = nullptr;
};
