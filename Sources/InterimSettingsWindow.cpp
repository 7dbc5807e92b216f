#include "InterimSettingsWindow.h"

#include "StealthMode.h"
#include "UserDefaults.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

InterimSettingsWindow::InterimSettingsWindow(UserDefaults &defaults, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_defaults(defaults)
    , m_stealth(new QButtonGroup(this))
{
    setWindowTitle(QStringLiteral("Kelvrin Settings"));
    setFixedSize(450, 660);

    auto *layout = new QVBoxLayout(this);

    auto *mode = new QGroupBox(QStringLiteral("Transcription Mode"), this);
    auto *modeLayout = new QVBoxLayout(mode);
    auto *realtime = new QRadioButton(QStringLiteral("Realtime"), mode);
    realtime->setChecked(true);
    modeLayout->addWidget(realtime);
    connect(realtime, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            m_defaults.setValue(QStringLiteral("asrMode"), QStringLiteral("realtime"));
    });
    layout->addWidget(mode);

    auto *capture = new QGroupBox(QStringLiteral("Capture Exclusion"), this);
    auto *captureLayout = new QVBoxLayout(capture);
    const QList<QPair<StealthMode, QString>> choices = {
        {StealthMode::automatic, QStringLiteral("Automatic")},
        {StealthMode::alwaysOn, QStringLiteral("Always on")},
        {StealthMode::alwaysOff, QStringLiteral("Always off")},
    };
    const int stored = int(m_defaults.integer(QStringLiteral("stealthOverride")));
    const StealthMode current = stealthModeFromValue(stored).value_or(StealthMode::automatic);
    for (const auto &[choice, title] : choices) {
        auto *button = new QRadioButton(title, capture);
        button->setChecked(choice == current);
        m_stealth->addButton(button, stealthModeValue(choice));
        captureLayout->addWidget(button);
    }
    auto *note = new QLabel(QStringLiteral("Linux desktops give apps no way to keep a window out of another "
                                           "program's screen sharing or recording. Kelvrin's own screenshots always "
                                           "leave its windows out."),
                            capture);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    captureLayout->addWidget(note);
    connect(m_stealth, &QButtonGroup::idClicked, this,
            [this](int id) { m_defaults.setValue(QStringLiteral("stealthOverride"), id); });
    layout->addWidget(capture);

    auto *knowledge = new QGroupBox(QStringLiteral("Knowledge"), this);
    auto *knowledgeLayout = new QVBoxLayout(knowledge);
    auto *add = new QPushButton(QStringLiteral("Add Knowledge Document…"), knowledge);
    connect(add, &QPushButton::clicked, this, &InterimSettingsWindow::addKnowledgeRequested);
    knowledgeLayout->addWidget(add);
    layout->addWidget(knowledge);
    layout->addStretch();
}

int InterimSettingsWindow::stealthChoice() const
{
    return int(m_defaults.integer(QStringLiteral("stealthOverride")));
}
