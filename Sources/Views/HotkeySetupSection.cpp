#include "HotkeySetupSection.h"

#include "HotkeySetupModel.h"
#include "SheetStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel *plainCaption(QWidget *parent, const QString &name)
{
    QLabel *label = SheetStyle::caption(QString(), parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

HotkeySetupSection::HotkeySetupSection(HotkeySetupModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(&model)
{
    setObjectName(QStringLiteral("hotkeySetupSection"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(SheetStyle::headline(QStringLiteral("Hot Keys on This Desktop"), this));

    m_summary = plainCaption(this, QStringLiteral("hotkeySummary"));
    layout->addWidget(m_summary);

    // Each button on a row of its own: two long titles side by side would
    // widen the window.
    const auto addButton = [&](const QString &name, void (HotkeySetupModel::*action)()) {
        auto *row = new QHBoxLayout;
        auto *button = new QPushButton(this);
        button->setObjectName(name);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, action] {
            if (m_model)
                (m_model->*action)();
        });
        row->addWidget(button);
        row->addStretch(1);
        layout->addLayout(row);
        return button;
    };
    m_action = addButton(QStringLiteral("desktopShortcutsButton"), &HotkeySetupModel::press);
    m_remove = addButton(QStringLiteral("desktopShortcutsRemoveButton"), &HotkeySetupModel::remove);

    m_result = plainCaption(this, QStringLiteral("desktopShortcutsResult"));
    layout->addWidget(m_result);

    m_commands = plainCaption(this, QStringLiteral("hotkeyCommands"));
    m_commands->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_commands);

    m_tray = plainCaption(this, QStringLiteral("trayHint"));
    layout->addWidget(m_tray);

    QLabel *panic = plainCaption(this, QStringLiteral("panicHint"));
    panic->setText(HotkeySetupModel::panicHint());
    layout->addWidget(panic);

    connect(&model, &HotkeySetupModel::changed, this, &HotkeySetupSection::refresh);
    refresh();
}

void HotkeySetupSection::refresh()
{
    if (!m_model)
        return;
    m_summary->setText(m_model->summary());
    m_action->setVisible(m_model->offersDesktopShortcuts());
    // A desktop's name never becomes a mnemonic.
    m_action->setText(m_model->actionTitle().replace(QLatin1Char('&'), QStringLiteral("&&")));
    // One change at a time; the result line says that it is under way.
    m_action->setEnabled(!m_model->isBusy());
    m_remove->setVisible(m_model->offersRemoval());
    m_remove->setEnabled(!m_model->isBusy());
    m_remove->setText(m_model->removalTitle().replace(QLatin1Char('&'), QStringLiteral("&&")));
    m_result->setText(m_model->resultText());
    m_result->setVisible(!m_model->resultText().isEmpty());
    m_commands->setText(m_model->commandLines().join(QLatin1Char('\n')));
    m_commands->setVisible(m_model->offersCommandList());
    m_tray->setText(m_model->trayHint());
    m_tray->setVisible(!m_model->trayHint().isEmpty());
}
