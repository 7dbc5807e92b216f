#pragma once

#include <QWidget>

class QButtonGroup;
class UserDefaults;

// The settings window until the full settings screens arrive: the
// transcription mode, the stored capture-exclusion choice and the knowledge
// import. 450 x 660, titled "Kelvrin Settings"; kept when closed and shown
// again by the next "Settings...".
class InterimSettingsWindow : public QWidget
{
    Q_OBJECT

public:
    explicit InterimSettingsWindow(UserDefaults &defaults, QWidget *parent = nullptr);

    // The stored choice under "stealthOverride" (0 automatic, 1 always on, 2 always off).
    int stealthChoice() const;

Q_SIGNALS:
    void addKnowledgeRequested();

private:
    UserDefaults &m_defaults;
    QButtonGroup *m_stealth;
};
