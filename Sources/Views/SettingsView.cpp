#include "SettingsView.h"

#include "AccessibleComboBox.h"
#include "AccountNotifier.h"
#include "ConsentCopy.h"
#include "MicLevelMeter.h"
#include "PlatformColors.h"
#include "SettingsModel.h"
#include "SheetStyle.h"
#include "SignInCardView.h"
#include "StealthWindowAccessor.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QVBoxLayout *sectionLayout(QWidget *section)
{
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->setAlignment(Qt::AlignTop);
    return layout;
}

} // namespace

SettingsView::SettingsView(AppModel &model, AudioCaptureManager &audio, TranscriptionManager &transcription,
                           AdvisoryManager &advisory, OverlaySettings &settings, bool captureExclusionSupported,
                           QWidget *parent)
    : QWidget(parent)
    , m_model(new SettingsModel(model, audio, transcription, advisory, settings, captureExclusionSupported, this))
{
    setObjectName(QStringLiteral("settingsView"));
    // Before its lists exist: a reader may ask for them as they are made.
    AccessibleComboBox::ensureInstalled();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(20);

    QLabel *title = SheetStyle::title(QStringLiteral("Kelvrin Settings"), this);
    title->setObjectName(QStringLiteral("settingsTitle"));
    layout->addWidget(title);
    layout->addWidget(buildAccountSection());
    layout->addWidget(SheetStyle::divider(this));
    layout->addWidget(buildStatusSection());
    layout->addWidget(SheetStyle::divider(this));
    layout->addWidget(buildMicrophoneSection());
    layout->addWidget(SheetStyle::divider(this));
    layout->addWidget(buildTranscriptionSection());
    layout->addWidget(SheetStyle::divider(this));
    layout->addWidget(buildHistorySection());
    layout->addWidget(SheetStyle::divider(this));
    layout->addWidget(buildPrivacySection());
    layout->addWidget(SheetStyle::divider(this));
    layout->addWidget(buildStealthSection());

    m_keychainRow = new QWidget(this);
    auto *keychain = new QHBoxLayout(m_keychainRow);
    keychain->setContentsMargins(0, 0, 0, 0);
    keychain->addWidget(SheetStyle::symbol(QStringLiteral("exclamationmark.triangle.fill"), 14, PlatformColors::red(),
                                           m_keychainRow));
    m_keychainError = SheetStyle::caption(QString(), m_keychainRow, PlatformColors::red());
    m_keychainError->setObjectName(QStringLiteral("keychainError"));
    keychain->addWidget(m_keychainError, 1);
    layout->addWidget(m_keychainRow);
    layout->addStretch(1);

    connect(m_model, &SettingsModel::changed, this, &SettingsView::sync);
    connect(m_model, &SettingsModel::micLevelChanged, m_meter, &MicLevelMeter::setLevel);
    connect(m_model, &SettingsModel::showingMeetingHistoryChanged, this, &SettingsView::syncHistorySheet);
    sync();
}

void SettingsView::addSection(QWidget *section)
{
    auto *box = static_cast<QVBoxLayout *>(layout());
    const int at = box->indexOf(m_keychainRow);
    section->setParent(this);
    box->insertWidget(at, SheetStyle::divider(this));
    box->insertWidget(at + 1, section);
}

SettingsView::~SettingsView()
{
    delete m_historySheet.data();
}

QWidget *SettingsView::buildAccountSection()
{
    auto *section = new QWidget(this);
    m_accountLayout = sectionLayout(section);
    m_accountLayout->addWidget(SheetStyle::headline(QStringLiteral("Account"), section));

    m_signedInRow = new QWidget(section);
    m_signedInRow->setObjectName(QStringLiteral("signedInRow"));
    auto *row = new QHBoxLayout(m_signedInRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(SheetStyle::symbol(QStringLiteral("checkmark.circle.fill"), 14, PlatformColors::green(), m_signedInRow));
    auto *signedIn = new QLabel(SettingsModel::signedInText(), m_signedInRow);
    signedIn->setObjectName(QStringLiteral("signedInLabel"));
    signedIn->setTextFormat(Qt::PlainText);
    row->addWidget(signedIn);
    row->addStretch(1);
    auto *signOut = new QPushButton(QStringLiteral("Sign out"), m_signedInRow);
    signOut->setObjectName(QStringLiteral("signOutButton"));
    signOut->setFlat(true);
    connect(signOut, &QPushButton::clicked, m_model, &SettingsModel::signOut);
    row->addWidget(signOut);
    m_accountLayout->addWidget(m_signedInRow);

    m_credentialRow = new QWidget(section);
    auto *warning = new QHBoxLayout(m_credentialRow);
    warning->setContentsMargins(0, 0, 0, 0);
    warning->setSpacing(6);
    warning->setAlignment(Qt::AlignTop);
    warning->addWidget(SheetStyle::symbol(QStringLiteral("exclamationmark.triangle.fill"), 14, PlatformColors::orange(),
                                          m_credentialRow),
                       0, Qt::AlignTop);
    m_credentialWarning = SheetStyle::caption(QString(), m_credentialRow, PlatformColors::orange());
    m_credentialWarning->setObjectName(QStringLiteral("credentialWarning"));
    warning->addWidget(m_credentialWarning, 1);
    m_accountLayout->addWidget(m_credentialRow);
    return section;
}

QWidget *SettingsView::buildStatusSection()
{
    auto *section = new QWidget(this);
    QVBoxLayout *layout = sectionLayout(section);
    layout->addWidget(SheetStyle::headline(QStringLiteral("Status"), section));
    auto addRow = [&](QLabel *&dot, QLabel *&text, const QString &name) {
        auto *row = new QHBoxLayout;
        dot = SheetStyle::dot(section);
        text = new QLabel(section);
        text->setTextFormat(Qt::PlainText);
        text->setObjectName(name);
        row->addWidget(dot, 0, Qt::AlignVCenter);
        row->addWidget(text, 1);
        layout->addLayout(row);
    };
    addRow(m_transcriptionDot, m_transcriptionStatus, QStringLiteral("transcriptionStatus"));
    addRow(m_advisoryDot, m_advisoryStatus, QStringLiteral("advisoryStatus"));
    return section;
}

QWidget *SettingsView::buildMicrophoneSection()
{
    auto *section = new QWidget(this);
    QVBoxLayout *layout = sectionLayout(section);
    layout->addWidget(SheetStyle::headline(QStringLiteral("Microphone"), section));

    m_devicePicker = new QComboBox(section);
    m_devicePicker->setObjectName(QStringLiteral("devicePicker"));
    m_devicePicker->setAccessibleName(QStringLiteral("Microphone"));
    connect(m_devicePicker, &QComboBox::activated, this,
            [this](int index) { m_model->selectDevice(m_devicePicker->itemData(index).toString()); });
    layout->addWidget(m_devicePicker);
    m_micNote = SheetStyle::caption(QString(), section);
    m_micNote->setObjectName(QStringLiteral("micNote"));
    m_micNote->setVisible(false);
    layout->addWidget(m_micNote);

    m_meter = new MicLevelMeter(section);
    m_meter->setObjectName(QStringLiteral("micLevelMeter"));
    layout->addWidget(m_meter);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_micTestButton = new QPushButton(section);
    m_micTestButton->setObjectName(QStringLiteral("micTestButton"));
    connect(m_micTestButton, &QPushButton::clicked, m_model, [model = m_model] { model->toggleMicTest(); });
    row->addWidget(m_micTestButton);
    m_micListening = SheetStyle::caption(SettingsModel::micTestListeningText(), section);
    m_micListening->setObjectName(QStringLiteral("micTestListening"));
    m_micListening->setWordWrap(false);
    row->addWidget(m_micListening);
    auto *refresh = new QPushButton(QStringLiteral("Refresh"), section);
    refresh->setObjectName(QStringLiteral("refreshDevicesButton"));
    connect(refresh, &QPushButton::clicked, m_model, &SettingsModel::refreshDevices);
    row->addWidget(refresh);
    row->addStretch(1);
    layout->addLayout(row);

    QLabel *hint = SheetStyle::caption(SettingsModel::micHintText(), section);
    hint->setObjectName(QStringLiteral("micHint"));
    layout->addWidget(hint);
    return section;
}

QWidget *SettingsView::buildTranscriptionSection()
{
    auto *section = new QWidget(this);
    QVBoxLayout *layout = sectionLayout(section);
    layout->addWidget(SheetStyle::headline(QStringLiteral("Transcription Mode"), section));
    m_realtime = new QRadioButton(SettingsModel::realtimeOptionText(), section);
    m_realtime->setObjectName(QStringLiteral("asrRealtime"));
    connect(m_realtime, &QRadioButton::clicked, m_model, [this] { m_model->setAsrMode(QStringLiteral("realtime")); });
    layout->addWidget(m_realtime);
    QLabel *caption = SheetStyle::caption(SettingsModel::transcriptionCaption(), section);
    caption->setObjectName(QStringLiteral("transcriptionCaption"));
    layout->addWidget(caption);
    return section;
}

QWidget *SettingsView::buildHistorySection()
{
    auto *section = new QWidget(this);
    QVBoxLayout *layout = sectionLayout(section);
    layout->addWidget(SheetStyle::headline(QStringLiteral("Meeting History"), section));
    m_retention = new QCheckBox(QStringLiteral("Save meeting minutes && transcripts"), section); // && draws one "&"
    m_retention->setObjectName(QStringLiteral("retentionToggle"));
    connect(m_retention, &QCheckBox::toggled, m_model, &SettingsModel::setTranscriptRetentionEnabled);
    layout->addWidget(m_retention);
    m_retentionCaption = SheetStyle::caption(QString(), section);
    m_retentionCaption->setObjectName(QStringLiteral("retentionCaption"));
    layout->addWidget(m_retentionCaption);
    auto *manage = new QPushButton(QStringLiteral("Manage Saved History…"), section);
    manage->setObjectName(QStringLiteral("manageHistoryButton"));
    connect(manage, &QPushButton::clicked, m_model, [this] { m_model->setShowingMeetingHistory(true); });
    layout->addWidget(manage, 0, Qt::AlignLeft);
    return section;
}

QWidget *SettingsView::buildPrivacySection()
{
    auto *section = new QWidget(this);
    QVBoxLayout *layout = sectionLayout(section);
    layout->addWidget(SheetStyle::headline(QStringLiteral("Privacy"), section));
    QPushButton *link = SheetStyle::link(QStringLiteral("Learn more about your data"), section);
    link->setObjectName(QStringLiteral("privacyLink"));
    connect(link, &QPushButton::clicked, this, [] { QDesktopServices::openUrl(ConsentCopy::learnMoreURL()); });
    layout->addWidget(link, 0, Qt::AlignLeft);
    return section;
}

QWidget *SettingsView::buildStealthSection()
{
    auto *section = new QWidget(this);
    QVBoxLayout *layout = sectionLayout(section);
    layout->addWidget(SheetStyle::headline(QStringLiteral("Screen-Share Stealth"), section));
    if (!m_model->offersStealthChoice()) {
        // Nothing here can keep a window out of screen sharing: say so instead of offering a choice.
        QLabel *note = SheetStyle::caption(SettingsModel::stealthNoteText(), section, PlatformColors::orange());
        note->setObjectName(QStringLiteral("stealthNote"));
        layout->addWidget(note);
        return section;
    }
    m_stealthGroup = new QButtonGroup(section);
    auto *automatic = new QRadioButton(QStringLiteral("Automatic (recommended)"), section);
    automatic->setObjectName(QStringLiteral("stealthAutomatic"));
    auto *alwaysOn = new QRadioButton(QStringLiteral("Always hidden from capture"), section);
    alwaysOn->setObjectName(QStringLiteral("stealthAlwaysOn"));
    m_stealthGroup->addButton(automatic, 0);
    m_stealthGroup->addButton(alwaysOn, 1);
    connect(m_stealthGroup, &QButtonGroup::idClicked, m_model, &SettingsModel::chooseStealth);
    layout->addWidget(automatic);
    layout->addWidget(alwaysOn);
    QLabel *caption = SheetStyle::caption(SettingsModel::stealthCaption(), section);
    caption->setObjectName(QStringLiteral("stealthCaption"));
    layout->addWidget(caption);
    return section;
}

void SettingsView::sync()
{
    syncAccount();
    const QString warning = m_model->credentialWarning();
    m_credentialWarning->setText(warning);
    m_credentialRow->setVisible(m_model->isSignedIn() && !warning.isEmpty());

    SheetStyle::setDotColor(m_transcriptionDot,
                            m_model->isTranscriptionActive() ? PlatformColors::green() : PlatformColors::gray());
    m_transcriptionStatus->setText(m_model->transcriptionStatusText());
    SheetStyle::setDotColor(m_advisoryDot, m_model->isAdvisoryReady() ? PlatformColors::green() : PlatformColors::orange());
    m_advisoryStatus->setText(m_model->advisoryStatusText());

    syncDevices();
    const QString micNote = m_model->microphoneNote();
    m_micNote->setText(micNote);
    m_micNote->setVisible(!micNote.isEmpty());
    m_meter->setLevel(m_model->micLevel());
    const SettingsModel::MicTestRow row = m_model->micTestRow();
    m_micTestButton->setVisible(row != SettingsModel::MicTestRow::ListeningCaption);
    m_micTestButton->setText(m_model->micTestButtonTitle());
    m_micListening->setVisible(row == SettingsModel::MicTestRow::ListeningCaption);

    // A mode stored by an earlier version ("batch", "local") selects no option.
    const QString mode = m_model->asrMode();
    m_realtime->setAutoExclusive(false);
    m_realtime->setChecked(mode != QLatin1String("batch") && mode != QLatin1String("local"));
    m_realtime->setAutoExclusive(true);

    {
        const QSignalBlocker blocker(m_retention);
        m_retention->setChecked(m_model->transcriptRetentionEnabled());
    }
    m_retentionCaption->setText(m_model->retentionCaption());

    if (m_stealthGroup) {
        if (QAbstractButton *button = m_stealthGroup->button(m_model->stealthChoice()))
            button->setChecked(true);
    }

    const QString keychain = m_model->keychainError();
    m_keychainError->setText(keychain);
    m_keychainRow->setVisible(!keychain.isEmpty());
}

void SettingsView::syncAccount()
{
    const bool signedIn = m_model->isSignedIn();
    if (!signedIn && !m_signInCard) {
        // The card is drawn for the overlay's dark backing: it gets one here too.
        auto *holder = new QFrame(this);
        holder->setObjectName(QStringLiteral("signInHolder"));
        holder->setAttribute(Qt::WA_StyledBackground);
        holder->setStyleSheet(QStringLiteral("#signInHolder { background: rgb(30, 30, 34); border-radius: 10px; }"));
        holder->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        auto *holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(0, 0, 0, 0);
        m_signInCard = new SignInCardView([] { AccountNotifier::instance().postDidSignIn(); }, holder);
        m_signInCard->setObjectName(QStringLiteral("signInCard"));
        holderLayout->addWidget(m_signInCard);
        m_accountLayout->insertWidget(1, holder);
        // At once, not on the layout's next pass: the row it replaces hides now.
        holder->setVisible(true);
        fitSignInCard();
        keepSignInCardFirstInTabOrder(holder);
    } else if (signedIn && m_signInCard) {
        QWidget *holder = m_signInCard->parentWidget();
        holder->hide();
        holder->deleteLater();
        m_signInCard = nullptr;
    }
    m_signedInRow->setVisible(signedIn);
}

QWidget *SettingsView::firstControl() const
{
    if (m_signInCard) {
        for (QWidget *widget = m_signInCard->nextInFocusChain(); widget && widget != m_signInCard;
             widget = widget->nextInFocusChain()) {
            if (!m_signInCard->isAncestorOf(widget))
                break;
            if (widget->focusPolicy() & Qt::TabFocus && widget->isVisibleTo(m_signInCard) && widget->isEnabled())
                return widget;
        }
    }
    return m_devicePicker;
}

void SettingsView::keepSignInCardFirstInTabOrder(QWidget *holder)
{
    // The card is made after the page's other sections, so Qt puts its
    // fields last in the Tab order; they sit at the top of the account
    // section, and Tab goes through the page from the top.
    QWidget *section = m_accountLayout->parentWidget();
    QList<QWidget *> card;
    QList<QWidget *> others;
    for (QWidget *widget = nextInFocusChain(); widget && widget != this; widget = widget->nextInFocusChain()) {
        if (!isAncestorOf(widget) || widget->focusPolicy() == Qt::NoFocus)
            continue;
        (holder->isAncestorOf(widget) ? card : others).append(widget);
    }
    qsizetype at = 0;
    while (at < others.size() && section && section->isAncestorOf(others.at(at)))
        ++at;
    for (qsizetype i = 0; i < card.size(); ++i)
        others.insert(at + i, card.at(i));
    for (qsizetype i = 1; i < others.size(); ++i)
        QWidget::setTabOrder(others.at(i - 1), others.at(i));
}

void SettingsView::fitSignInCard()
{
    // The card's wrapped texts need the height that goes with the page's width,
    // which the vertical layout would not give it by itself.
    if (!m_signInCard)
        return;
    const QMargins margins = layout()->contentsMargins();
    const int cardWidth = width() - margins.left() - margins.right();
    if (cardWidth > 0 && m_signInCard->hasHeightForWidth())
        m_signInCard->parentWidget()->setMinimumHeight(m_signInCard->heightForWidth(cardWidth));
    else
        m_signInCard->parentWidget()->setMinimumHeight(m_signInCard->sizeHint().height());
}

void SettingsView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitSignInCard();
}

void SettingsView::syncDevices()
{
    const QList<SettingsModel::DeviceChoice> choices = m_model->deviceChoices();
    const QString selected = m_model->selectedDeviceUID();
    const QSignalBlocker blocker(m_devicePicker);
    bool same = m_devicePicker->count() == choices.size();
    for (int i = 0; same && i < choices.size(); ++i)
        same = m_devicePicker->itemText(i) == choices[i].title && m_devicePicker->itemData(i).toString() == choices[i].uid;
    if (!same) {
        m_devicePicker->clear();
        for (const SettingsModel::DeviceChoice &choice : choices)
            m_devicePicker->addItem(choice.title, choice.uid);
    }
    m_devicePicker->setCurrentIndex(m_devicePicker->findData(selected));
}

void SettingsView::syncHistorySheet(bool wanted)
{
    if (wanted && !m_historySheet && m_historyFactory) {
        QWidget *content = m_historyFactory();
        if (!content) {
            m_model->setShowingMeetingHistory(false);
            return;
        }
        content->setParent(window(), Qt::Dialog);
        content->setAttribute(Qt::WA_DeleteOnClose);
        new StealthWindowAccessor(content);
        // The view forgets the sheet before the state hears it went: the
        // state's change calls back here while the sheet is half destroyed,
        // and nothing may touch it then.
        connect(content, &QObject::destroyed, this, [this] { m_historySheet = nullptr; });
        connect(content, &QObject::destroyed, m_model, [model = m_model] { model->setShowingMeetingHistory(false); });
        m_historySheet = content;
        content->show();
        content->raise();
        content->activateWindow();
    } else if (wanted && !m_historySheet) {
        m_model->setShowingMeetingHistory(false);
    } else if (!wanted && m_historySheet) {
        m_historySheet->close();
    }
}

void SettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The inputs are read when the page comes on screen; the model follows
    // the server's news of them from then on.
    m_model->refreshDevices();
}

void SettingsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_model->stopMicTestIfNeeded();
}
