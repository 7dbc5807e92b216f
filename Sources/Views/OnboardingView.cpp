#include "OnboardingView.h"

#include "ConsentCopy.h"
#include "OnboardingModel.h"
#include "OverlayStyle.h"
#include "PermissionProbe.h"
#include "PlatformColors.h"
#include "SheetStyle.h"

#include <QDesktopServices>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

OnboardingView::OnboardingView(std::unique_ptr<PermissionProbe> probe, bool trayAvailable,
                               std::function<void()> onDone, std::shared_ptr<ViewClock> clock, QWidget *parent)
    : SecondaryWindow(QStringLiteral("welcome"), QSize(520, 720), QSize(440, 420), parent)
    , m_probe(std::move(probe))
    , m_model(new OnboardingModel(*m_probe, trayAvailable, std::move(clock), this))
    , m_onDone(std::move(onDone))
{
    setObjectName(QStringLiteral("onboardingView"));
    setWindowTitle(QStringLiteral("Welcome to Kelvrin"));

    // The page scrolls in a window smaller than it; its buttons stay in view below it.
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(28, 28, 28, 0);
    layout->setSpacing(18);

    auto *header = new QVBoxLayout;
    header->setSpacing(4);
    QLabel *title = SheetStyle::title(m_model->title(), this);
    title->setObjectName(QStringLiteral("onboardingTitle"));
    header->addWidget(title);
    QLabel *subtitle = SheetStyle::caption(m_model->subtitle(), this);
    subtitle->setObjectName(QStringLiteral("onboardingSubtitle"));
    header->addWidget(subtitle);
    layout->addLayout(header);
    layout->addWidget(SheetStyle::divider(this));

    auto *tray = new QHBoxLayout;
    tray->setSpacing(12);
    QLabel *trayIcon = SheetStyle::symbol(QStringLiteral("waveform"), 22, SheetStyle::secondary(this), this);
    tray->addWidget(trayIcon, 0, Qt::AlignTop);
    auto *trayText = new QVBoxLayout;
    trayText->setSpacing(2);
    QLabel *trayTitle = SheetStyle::headline(m_model->trayTitle(), this);
    trayTitle->setObjectName(QStringLiteral("trayTitle"));
    trayText->addWidget(trayTitle);
    m_trayDetail = SheetStyle::caption(QString(), this);
    m_trayDetail->setObjectName(QStringLiteral("trayDetail"));
    trayText->addWidget(m_trayDetail);
    tray->addLayout(trayText, 1);
    layout->addLayout(tray);

    layout->addWidget(buildPermissionRow(m_micRow, QStringLiteral("microphone")));
    layout->addWidget(buildPermissionRow(m_screenRow, QStringLiteral("screen")));
    layout->addWidget(SheetStyle::divider(this));

    auto *keys = new QVBoxLayout;
    keys->setSpacing(6);
    keys->addWidget(SheetStyle::headline(QStringLiteral("Handy shortcuts"), this));
    const int rows = int(m_model->shortcuts().size());
    for (int index = 0; index < rows; ++index) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        QColor capBackground = SheetStyle::secondary(this);
        capBackground.setAlphaF(0.15);
        QLabel *cap = OverlayStyle::keycapLabel(QString(), font().pointSizeF() * 0.85, palette().color(QPalette::WindowText),
                                                6, 2, 4, this);
        cap->setFont(OverlayStyle::monospaceFont(font().pointSizeF() * 0.85));
        cap->setStyleSheet(cap->styleSheet() + QStringLiteral("background: %1;").arg(OverlayStyle::rgba(capBackground)));
        cap->setObjectName(QStringLiteral("shortcutKeys%1").arg(index));
        row->addWidget(cap);
        m_shortcutKeys.append(cap);
        QLabel *description = SheetStyle::caption(QString(), this);
        description->setObjectName(QStringLiteral("shortcutText%1").arg(index));
        row->addWidget(description, 1);
        m_shortcutTexts.append(description);
        keys->addLayout(row);
    }
    QLabel *panicNote = SheetStyle::caption(m_model->panicNote(), this);
    panicNote->setObjectName(QStringLiteral("panicNote"));
    keys->addWidget(panicNote);
    layout->addLayout(keys);
    layout->addStretch(1);
    m_page = layout;

    // What the app does with the user's data stays in view with the button
    // that agrees to it, at every size and however long the page above is.
    auto *consent = new QVBoxLayout;
    consent->setContentsMargins(28, 0, 28, 0);
    consent->setSpacing(4);
    consent->addWidget(SheetStyle::divider(this));
    consent->addSpacing(14);
    QLabel *consentHeading = SheetStyle::headline(m_model->consentHeading(), this);
    consent->addWidget(consentHeading);
    QLabel *notice = SheetStyle::caption(m_model->consentNotice(), this);
    notice->setObjectName(QStringLiteral("consentNotice"));
    consent->addWidget(notice);
    QPushButton *learnMore = SheetStyle::link(QStringLiteral("Learn more about your data"), this);
    learnMore->setObjectName(QStringLiteral("learnMoreLink"));
    connect(learnMore, &QPushButton::clicked, this, [] { QDesktopServices::openUrl(ConsentCopy::learnMoreURL()); });
    consent->addWidget(learnMore, 0, Qt::AlignLeft);

    auto *buttons = new QHBoxLayout;
    auto *recheck = new QPushButton(QStringLiteral("Re-check permissions"), this);
    recheck->setObjectName(QStringLiteral("recheckButton"));
    recheck->setAutoDefault(false);
    connect(recheck, &QPushButton::clicked, m_model, &OnboardingModel::refreshStatus);
    buttons->addWidget(recheck);
    buttons->addStretch(1);
    auto *getStarted = new QPushButton(QStringLiteral("Get Started"), this);
    getStarted->setObjectName(QStringLiteral("getStartedButton"));
    // Return presses it unless the focus is on another button.
    getStarted->setDefault(true);
    connect(getStarted, &QPushButton::clicked, this, [this] {
        if (m_onDone)
            m_onDone();
    });
    buttons->addWidget(getStarted);
    // The window opens on it, so Return and a screen reader start there.
    setFirstControl(getStarted);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("onboardingScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(page);
    // Mostly text, which the keys scroll once it has the focus.
    scroll->setAccessibleName(QStringLiteral("Permissions and shortcuts"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(18);
    outer->addWidget(scroll, 1);
    outer->addLayout(consent);
    buttons->setContentsMargins(28, 0, 28, 28);
    outer->addLayout(buttons);

    connect(m_model, &OnboardingModel::statusChanged, this, &OnboardingView::sync);
    connect(m_model, &OnboardingModel::keysChanged, this, &OnboardingView::syncKeys);
    syncKeys();
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, m_model, [model = m_model](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                model->refreshStatus();
        });
    }
    sync();
}

void OnboardingView::addSection(QWidget *section)
{
    // Right under the shortcut list it tells about, at the end of the page
    // that scrolls (before its closing stretch).
    section->setParent(m_page->parentWidget());
    m_page->insertWidget(m_page->count() - 1, section);
}

OnboardingView::~OnboardingView()
{
    // The model reads the probe until it goes.
    delete m_model;
}

QWidget *OnboardingView::buildPermissionRow(Row &row, const QString &name)
{
    auto *widget = new QWidget(this);
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    row.icon = new QLabel(widget);
    layout->addWidget(row.icon, 0, Qt::AlignTop);
    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    const OnboardingModel::PermissionRow content =
        name == QLatin1String("microphone") ? m_model->microphoneRow() : m_model->screenRow();
    QLabel *title = SheetStyle::headline(content.title, widget);
    title->setObjectName(name + QStringLiteral("Title"));
    titleRow->addWidget(title);
    row.status = new QLabel(widget);
    row.status->setObjectName(name + QStringLiteral("Status"));
    titleRow->addWidget(row.status);
    titleRow->addStretch(1);
    text->addLayout(titleRow);
    row.detail = SheetStyle::caption(QString(), widget);
    row.detail->setObjectName(name + QStringLiteral("Detail"));
    text->addWidget(row.detail);
    layout->addLayout(text, 1);
    return widget;
}

void OnboardingView::sync()
{
    const OnboardingModel::PermissionRow mic = m_model->microphoneRow();
    syncRow(m_micRow, mic.granted, mic.symbol, mic.detail);
    const OnboardingModel::PermissionRow screen = m_model->screenRow();
    syncRow(m_screenRow, screen.granted, screen.symbol, screen.detail);
}

void OnboardingView::syncKeys()
{
    m_trayDetail->setText(m_model->trayDetail());
    const QList<OnboardingModel::ShortcutRow> shortcuts = m_model->shortcuts();
    for (qsizetype index = 0; index < shortcuts.size() && index < m_shortcutKeys.size(); ++index) {
        const OnboardingModel::ShortcutRow &shortcut = shortcuts.at(index);
        m_shortcutKeys.at(index)->setText(shortcut.keys);
        m_shortcutTexts.at(index)->setText(shortcut.where.isEmpty()
                                               ? shortcut.description
                                               : QStringLiteral("%1 (%2)").arg(shortcut.description, shortcut.where));
    }
}

void OnboardingView::syncRow(Row &row, bool granted, const QString &symbol, const QString &detail)
{
    SheetStyle::setSymbol(row.icon, symbol, 22, granted ? PlatformColors::green() : SheetStyle::secondary(this));
    SheetStyle::setSymbol(row.status, granted ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle.dashed"),
                          12, granted ? PlatformColors::green() : PlatformColors::orange());
    // The state in words too, for tests and screen readers.
    row.status->setAccessibleName(granted ? QStringLiteral("Granted") : QStringLiteral("Not available"));
    row.detail->setText(detail);
}

void OnboardingView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_model->refreshStatus();
    m_model->setShown(true);
}

void OnboardingView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_model->setShown(false);
}
