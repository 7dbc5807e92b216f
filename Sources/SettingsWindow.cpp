#include "SettingsWindow.h"

#include "SettingsView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

SettingsWindow::SettingsWindow(QWidget *page, QWidget *parent)
    : SecondaryWindow(QStringLiteral("settings"), QSize(450, 660), QSize(380, 360), parent)
    , m_page(page)
{
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(QStringLiteral("Kelvrin Settings"));

    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 24);
    layout->setSpacing(0);
    if (m_page)
        layout->addWidget(m_page);

    auto *knowledge = new QWidget(content);
    auto *knowledgeLayout = new QVBoxLayout(knowledge);
    knowledgeLayout->setContentsMargins(24, 0, 24, 0);
    knowledgeLayout->setSpacing(8);
    auto *divider = new QFrame(knowledge);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    knowledgeLayout->addWidget(divider);
    auto *heading = new QLabel(QStringLiteral("Knowledge"), knowledge);
    heading->setTextFormat(Qt::PlainText);
    QFont font = heading->font();
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    knowledgeLayout->addWidget(heading);
    auto *add = new QPushButton(QStringLiteral("Add Knowledge Document…"), knowledge);
    add->setObjectName(QStringLiteral("addKnowledgeButton"));
    connect(add, &QPushButton::clicked, this, &SettingsWindow::addKnowledgeRequested);
    knowledgeLayout->addWidget(add, 0, Qt::AlignLeft);
    layout->addWidget(knowledge);
    layout->addStretch(1);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    // The page's controls take the focus, and the page scrolls to each.
    scroll->setFocusPolicy(Qt::NoFocus);
    // A way to close it that needs no window manager (a bare X display has
    // no title bar), as the app's other windows have.
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(24, 8, 24, 16);
    bar->addStretch(1);
    auto *closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setObjectName(QStringLiteral("settingsCloseButton"));
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    bar->addWidget(closeButton);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(scroll, 1);
    outer->addLayout(bar);
}

QWidget *SettingsWindow::firstControl() const
{
    if (auto *settings = qobject_cast<SettingsView *>(m_page))
        return settings->firstControl();
    return SecondaryWindow::firstControl();
}
