#include "ExpandedPanelView.h"

#include "AdviceArea.h"
#include "AdviceNoticeView.h"
#include "AdvisoryCopyHeader.h"
#include "AdvisoryManager.h"
#include "AppModel.h"
#include "BusySpinner.h"
#include "ChromeIconButton.h"
#include "IconActionButton.h"
#include "LiveTranscriptView.h"
#include "OverlayKeycaps.h"
#include "OverlayPanelController.h"
#include "OverlayStyle.h"
#include "OverlayTexts.h"
#include "OverlayViewModel.h"
#include "PlatformColors.h"
#include "RowButton.h"
#include "SnapshotMode.h"
#include "SpeakerNamingView.h"
#include "StatusStrip.h"
#include "StatusStripModel.h"
#include "SymbolIcons.h"
#include "SymbolLabel.h"
#include "TranscriptionManager.h"
#include "ViewTransition.h"
#include "WrappingLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr QSize snapshotSize{700, 440};

} // namespace

ExpandedPanelView::ExpandedPanelView(OverlayViewModel &view, OverlayPanelController &panel, AudioCaptureManager &audio,
                                     AdvisoryManager &advisory, QWidget *parent)
    : QWidget(parent)
    , m_view(view)
    , m_panel(panel)
    , m_advisory(advisory)
    , m_snapshot(SnapshotMode::isOn(parent))
{
    setObjectName(QStringLiteral("expandedPanel"));
    if (m_snapshot)
        setFixedSize(snapshotSize);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    AppModel &model = m_view.model();
    m_strip = new StatusStrip(model, audio, m_view.transcription(), advisory, m_view, this);
    stack->addWidget(buildHeader());
    stack->addWidget(buildErrorPanel());
    stack->addSpacing(8);
    stack->addWidget(buildMainArea(), 1);
    stack->addWidget(buildTranscriptToggle());
    stack->addWidget(buildInputRow());

    connect(&m_advisory, &AdvisoryManager::isGeneratingChanged, this, &ExpandedPanelView::refreshGenerating);
    connect(&m_panel, &OverlayPanelController::activeErrorsChanged, this, &ExpandedPanelView::refreshErrors);
    connect(&m_view, &OverlayViewModel::showErrorDetailsChanged, this, &ExpandedPanelView::refreshErrors);
    connect(&m_view.transcription().speakerRegistry(), &SpeakerRegistry::clustersChanged, this,
            &ExpandedPanelView::refreshSpeakers);
    connect(&m_view, &OverlayViewModel::showSpeakerNamingChanged, this, &ExpandedPanelView::syncPopover);
    connect(&model, &AppModel::isTranscriptPanelVisibleChanged, this, &ExpandedPanelView::refreshMainArea);
    connect(&model, &AppModel::currentPresetChanged, this, &ExpandedPanelView::refreshInterviewButton);
    connect(&m_view, &OverlayViewModel::inputTextChanged, this, [this] {
        if (m_question && m_question->text() != m_view.inputText())
            m_question->setText(m_view.inputText());
    });
    OverlayKeycaps::onChange(this, [this] { refreshKeys(); });
    refreshGenerating();
    refreshErrors();
    refreshSpeakers();
    refreshMainArea();
    refreshInterviewButton();
}

ExpandedPanelView::~ExpandedPanelView()
{
    // The popover goes while the panel is whole: closing it reports back to
    // the state, which may call on this panel again.
    delete m_popover;
}

SpeakerNamingView *ExpandedPanelView::speakerPopover() const
{
    return m_popover;
}

QSize ExpandedPanelView::sizeHint() const
{
    return m_snapshot ? snapshotSize : QSize(620, 420);
}

QSize ExpandedPanelView::minimumSizeHint() const
{
    return m_snapshot ? snapshotSize : QSize(480, 300);
}

QWidget *ExpandedPanelView::buildHeader()
{
    auto *header = new QWidget(this);
    m_header = header;
    header->setObjectName(QStringLiteral("panelHeader"));
    auto *rows = new QVBoxLayout(header);
    rows->setContentsMargins(24, 16, 24, 0);
    rows->setSpacing(8);
    m_stripRow = new QHBoxLayout;
    m_stripRow->setContentsMargins(0, 0, 0, 0);
    rows->addLayout(m_stripRow);
    auto *row = new QHBoxLayout;
    m_buttonRow = row;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    rows->addLayout(row);
    row->addWidget(m_strip, 1);

    auto *whatShouldISay = new RowButton(header);
    m_whatShouldISay = whatShouldISay;
    m_whatShouldISay->setObjectName(QStringLiteral("whatShouldISayButton"));
    m_whatShouldISay->setAccessibleName(QStringLiteral("What should I say?"));
    m_whatShouldISay->setCursor(Qt::PointingHandCursor);
    m_whatShouldISay->setFocusPolicy(Qt::NoFocus);
    auto *label = new QHBoxLayout(m_whatShouldISay);
    label->setContentsMargins(14, 10, 14, 10);
    label->setSpacing(6);
    m_generatingSpinner = new BusySpinner(12, Qt::white, m_whatShouldISay);
    label->addWidget(m_generatingSpinner);
    QLabel *title = OverlayStyle::plainLabel(QStringLiteral("What should I say?"), 15, Qt::white, QFont::DemiBold,
                                             m_whatShouldISay);
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    // When the header is short of room the keycap gives way (see fitHeader), never the title.
    title->setMinimumWidth(title->sizeHint().width());
    label->addWidget(title);
    QLabel *keycap = OverlayStyle::keycapLabel(OverlayKeycaps::keycap(OverlayKeycaps::Action::whatShouldISay), 11,
                                               OverlayStyle::white(0.6), 5, 2, 4, m_whatShouldISay);
    keycap->setObjectName(QStringLiteral("whatShouldISayKeycap"));
    keycap->setAttribute(Qt::WA_TransparentForMouseEvents);
    keycap->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    label->addWidget(keycap);
    m_whatKeycap = keycap;
    m_whatShouldISay->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(m_whatShouldISay, &QPushButton::clicked, &m_panel, &OverlayPanelController::pressWhatShouldISay);
    row->addWidget(m_whatShouldISay);

    m_speakersButton = new ChromeIconButton(QStringLiteral("person.2.fill"), QStringLiteral("Name the speakers"), header);
    m_speakersButton->setObjectName(QStringLiteral("speakersButton"));
    connect(m_speakersButton, &ChromeIconButton::clicked, this, [this] { m_view.setShowSpeakerNaming(true); });
    row->addWidget(m_speakersButton);

    auto *collapse = new ChromeIconButton(QStringLiteral("chevron.down.circle.fill"),
                                          QStringLiteral("Collapse to pill (esc)"), header);
    collapse->setObjectName(QStringLiteral("collapseButton"));
    connect(collapse, &ChromeIconButton::clicked, &m_panel, &OverlayPanelController::collapse);
    row->addWidget(collapse);
    auto *hide = new ChromeIconButton(QStringLiteral("xmark.circle.fill"), OverlayTexts::hideHelp(), header);
    hide->setObjectName(QStringLiteral("hideButton"));
    connect(hide, &ChromeIconButton::clicked, &m_panel, &OverlayPanelController::hideOverlay);
    row->addWidget(hide);
    m_hideButton = hide;
    header->installEventFilter(this);
    connect(m_strip, &StatusStrip::contentChanged, this, &ExpandedPanelView::fitHeader);
    return header;
}

QWidget *ExpandedPanelView::buildErrorPanel()
{
    auto *outer = new QWidget(this);
    auto *outerLayout = new QVBoxLayout(outer);
    outerLayout->setContentsMargins(24, 12, 24, 0);
    m_errorPanel = new QWidget(outer);
    m_errorPanel->setObjectName(QStringLiteral("errorPanel"));
    m_errorPanel->setAttribute(Qt::WA_StyledBackground);
    m_errorPanel->setStyleSheet(QStringLiteral("#errorPanel { background: %1; border-radius: 8px; }")
                                    .arg(OverlayStyle::rgba(PlatformColors::withOpacity(PlatformColors::red(), 0.2))));
    auto *panel = new QVBoxLayout(m_errorPanel);
    panel->setContentsMargins(12, 8, 12, 8);
    panel->setSpacing(4);
    m_errorRows = new QVBoxLayout;
    m_errorRows->setSpacing(4);
    panel->addLayout(m_errorRows);
    auto *dismissRow = new QHBoxLayout;
    dismissRow->addStretch();
    auto *dismiss = new QPushButton(m_errorPanel);
    dismiss->setObjectName(QStringLiteral("dismissErrorsButton"));
    dismiss->setAccessibleName(QStringLiteral("Dismiss"));
    dismiss->setFlat(true);
    dismiss->setCursor(Qt::PointingHandCursor);
    dismiss->setFocusPolicy(Qt::NoFocus);
    dismiss->setIcon(SymbolIcons::icon(QStringLiteral("xmark.circle.fill"), 14, OverlayStyle::white(0.5)));
    dismiss->setIconSize(QSize(14, 14));
    dismiss->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    connect(dismiss, &QPushButton::clicked, &m_panel, &OverlayPanelController::dismissErrors);
    dismissRow->addWidget(dismiss);
    panel->addLayout(dismissRow);
    outerLayout->addWidget(m_errorPanel);
    outer->setObjectName(QStringLiteral("errorPanelHost"));
    return outer;
}

QWidget *ExpandedPanelView::buildMainArea()
{
    m_mainArea = new QWidget(this);
    auto *area = new QVBoxLayout(m_mainArea);
    area->setContentsMargins(24, 0, 24, 0);
    area->setSpacing(0);
    m_transcript = new LiveTranscriptView(m_view.transcription(), m_mainArea);
    area->addWidget(m_transcript, 1);

    // The copy header stays above the advice while it scrolls.
    m_adviceColumn = new QWidget(m_mainArea);
    auto *column = new QVBoxLayout(m_adviceColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A notice shows above the answer, outside its scrolling, so the answer
    // keeps its place while a notice comes and goes.
    m_notice = new AdviceNoticeView(m_view.model(), m_adviceColumn);
    column->addWidget(m_notice);
    m_copyHeader = new AdvisoryCopyHeader(m_view, m_adviceColumn);
    column->addWidget(m_copyHeader);
    m_advice = new AdviceArea(m_view, m_advisory);
    if (m_snapshot) {
        // Snapshots draw the advice from the top, clipped, without scrolling.
        m_advice->setParent(m_adviceColumn);
        column->addWidget(m_advice, 1, Qt::AlignTop);
    } else {
        m_adviceScroll = new QScrollArea(m_adviceColumn);
        m_adviceScroll->setObjectName(QStringLiteral("adviceScroll"));
        m_adviceScroll->setWidgetResizable(true);
        m_adviceScroll->setFrameShape(QFrame::NoFrame);
        m_adviceScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // A bar shows whenever the answer is taller than the area, so the
        // user sees that it goes on below.
        m_adviceScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        OverlayStyle::styleScrollBar(m_adviceScroll->verticalScrollBar());
        m_adviceScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
        m_adviceScroll->viewport()->setAutoFillBackground(false);
        m_adviceScroll->setWidget(m_advice);
        m_advice->setAutoFillBackground(false);
        column->addWidget(m_adviceScroll, 1);
    }
    area->addWidget(m_adviceColumn, 1);
    return m_mainArea;
}

QWidget *ExpandedPanelView::buildTranscriptToggle()
{
    auto *toggleRow = new QWidget(this);
    auto *row = new QHBoxLayout(toggleRow);
    row->setContentsMargins(24, 12, 24, 0);
    row->setSpacing(6);
    m_transcriptToggle = new QPushButton(QStringLiteral("Transcript"), toggleRow);
    m_transcriptToggle->setObjectName(QStringLiteral("transcriptToggle"));
    m_transcriptToggle->setToolTip(QStringLiteral("Show the live transcript"));
    m_transcriptToggle->setFlat(true);
    m_transcriptToggle->setCursor(Qt::PointingHandCursor);
    m_transcriptToggle->setFocusPolicy(Qt::NoFocus);
    m_transcriptToggle->setFont(OverlayStyle::font(12, QFont::Medium));
    m_transcriptToggle->setIconSize(QSize(9, 9));
    connect(m_transcriptToggle, &QPushButton::clicked, &m_panel, &OverlayPanelController::toggleTranscript);
    // The toggle alone eases between its two looks: its chevron turns down and
    // its label brightens as the transcript opens.
    m_toggleOpen = new ViewTransition(m_transcriptToggle, std::chrono::milliseconds(150), QEasingCurve::OutQuad,
                                      m_view.model().isTranscriptPanelVisible() ? 1 : 0);
    connect(m_toggleOpen, &ViewTransition::valueChanged, this, &ExpandedPanelView::drawTranscriptToggle);
    row->addWidget(m_transcriptToggle);
    row->addStretch();
    return toggleRow;
}

QWidget *ExpandedPanelView::buildInputRow()
{
    auto *inputRow = new QWidget(this);
    auto *row = new QHBoxLayout(inputRow);
    row->setContentsMargins(24, 12, 24, 20);
    row->setSpacing(10);
    const QString fieldStyle = QStringLiteral("background: %1; border-radius: 12px; padding: 14px 16px;")
                                   .arg(OverlayStyle::rgba(OverlayStyle::white(0.08)));
    const QString placeholder = QStringLiteral("Ask anything about the conversation");
    if (m_snapshot) {
        QLabel *field = OverlayStyle::plainLabel(placeholder, 15, OverlayStyle::white(0.35), QFont::Normal, inputRow);
        field->setObjectName(QStringLiteral("questionPlaceholder"));
        field->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        field->setMinimumWidth(120);
        m_questionShape = field;
        field->setStyleSheet(QStringLiteral("QLabel { color: %1; %2 }").arg(OverlayStyle::rgba(OverlayStyle::white(0.35)), fieldStyle));
        row->addWidget(field, 1);
    } else {
        m_question = new QLineEdit(inputRow);
        m_question->setObjectName(QStringLiteral("questionField"));
        m_question->setAccessibleName(placeholder);
        m_question->setPlaceholderText(placeholder);
        m_question->setFrame(false);
        m_question->setFont(OverlayStyle::font(15));
        m_question->setStyleSheet(QStringLiteral("QLineEdit { color: white; %1 }").arg(fieldStyle));
        m_question->setMinimumWidth(120);
        m_questionShape = m_question;
        connect(m_question, &QLineEdit::textEdited, &m_view, &OverlayViewModel::setInputText);
        connect(m_question, &QLineEdit::returnPressed, &m_panel, &OverlayPanelController::submit);
        row->addWidget(m_question, 1);
    }
    using Action = OverlayKeycaps::Action;
    m_followUp = new IconActionButton(QStringLiteral("text.bubble"), OverlayKeycaps::keycap(Action::followUp),
                                      OverlayTexts::followUpHelp(), inputRow);
    m_followUp->setObjectName(QStringLiteral("followUpButton"));
    connect(m_followUp, &IconActionButton::clicked, &m_panel, &OverlayPanelController::requestFollowUp);
    m_minutes = new IconActionButton(QStringLiteral("doc.text.fill"), OverlayKeycaps::keycap(Action::minutes),
                                     OverlayTexts::minutesHelp(), inputRow);
    m_minutes->setObjectName(QStringLiteral("minutesButton"));
    connect(m_minutes, &IconActionButton::clicked, &m_panel, &OverlayPanelController::requestMinutes);
    m_screen = new IconActionButton(QStringLiteral("camera.viewfinder"), OverlayKeycaps::keycap(Action::askAboutScreen),
                                    OverlayTexts::askAboutScreenHelp(), inputRow);
    m_screen->setObjectName(QStringLiteral("askAboutScreenButton"));
    connect(m_screen, &IconActionButton::clicked, &m_panel, &OverlayPanelController::requestAboutScreen);
    auto *history = new IconActionButton(QStringLiteral("clock.arrow.circlepath"), std::nullopt,
                                         QStringLiteral("Meeting history"), inputRow);
    history->setObjectName(QStringLiteral("meetingHistoryButton"));
    connect(history, &IconActionButton::clicked, this, [this] { m_view.setShowMeetingHistory(true); });
    m_jdImport = new IconActionButton(QStringLiteral("doc.badge.plus"), std::nullopt,
                                      QStringLiteral("Import job description"), inputRow);
    m_jdImport->setObjectName(QStringLiteral("jdImportButton"));
    connect(m_jdImport, &IconActionButton::clicked, this, [this] { m_view.setShowJDImport(true); });
    for (QWidget *button : {static_cast<QWidget *>(m_followUp), static_cast<QWidget *>(m_minutes),
                            static_cast<QWidget *>(m_screen), static_cast<QWidget *>(history),
                            static_cast<QWidget *>(m_jdImport)})
        row->addWidget(button);
    m_inputRow = inputRow;
    inputRow->installEventFilter(this);
    return inputRow;
}

void ExpandedPanelView::refreshGenerating()
{
    const bool generating = m_advisory.isGenerating();
    m_whatShouldISay->setEnabled(!generating);
    m_generatingSpinner->setVisible(generating);
    fitHeader();
    m_followUp->setEnabled(!generating);
    m_minutes->setEnabled(!generating);
    m_screen->setEnabled(!generating);
    const QColor accent = PlatformColors::accent(m_view.model().currentPreset().accentToken);
    m_whatShouldISay->setStyleSheet(QStringLiteral("#whatShouldISayButton { background: %1; border: none;"
                                                   " border-radius: 20px; padding: 0; }")
                                        .arg(OverlayStyle::rgba(generating ? PlatformColors::withOpacity(accent, 0.6) : accent)));
}

void ExpandedPanelView::refreshErrors()
{
    const QStringList errors = m_panel.activeErrors();
    m_strip->setErrors(errors);
    while (QLayoutItem *item = m_errorRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString &error : errors) {
        auto *row = new QWidget(m_errorPanel);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(8);
        rowLayout->addWidget(new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), 11, PlatformColors::red(), row),
                             0, Qt::AlignTop);
        auto *message = new WrappingLabel(error, row);
        message->setFont(OverlayStyle::font(11, QFont::Medium));
        OverlayStyle::setLabelColor(message, OverlayStyle::white(0.9));
        message->setObjectName(QStringLiteral("errorMessage"));
        rowLayout->addWidget(message, 1);
        m_errorRows->addWidget(row);
    }
    m_errorPanel->parentWidget()->setVisible(m_panel.showsErrorPanel());
}

void ExpandedPanelView::refreshSpeakers()
{
    const bool hasSpeakers = !m_view.transcription().speakerRegistry().clusters().isEmpty();
    m_speakersButton->setVisible(hasSpeakers);
    fitHeader();
}

void ExpandedPanelView::syncPopover()
{
    if (m_view.showSpeakerNaming() && !m_popover) {
        // A popup below the button; it closes like a menu and reports that back.
        m_popover = new SpeakerNamingView(m_view.transcription(), this);
        m_popover->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
        m_popover->setAttribute(Qt::WA_DeleteOnClose);
        // The panel forgets the popover first: the state's change below calls
        // back into syncPopover while the popover is half destroyed.
        connect(m_popover, &QObject::destroyed, this, [this] { m_popover = nullptr; });
        // Tied to the state it writes: once that is gone, nothing is left to close.
        connect(m_popover, &QObject::destroyed, &m_view, [view = &m_view] { view->setShowSpeakerNaming(false); });
        m_popover->adjustSize();
        const QPoint anchor = m_speakersButton->mapToGlobal(QPoint(m_speakersButton->width() / 2, m_speakersButton->height()));
        m_popover->move(anchor.x() - m_popover->width() / 2, anchor.y() + 4);
        m_popover->show();
    } else if (!m_view.showSpeakerNaming() && m_popover) {
        m_popover->close();
    }
}

void ExpandedPanelView::refreshTranscriptToggle()
{
    m_toggleOpen->setTarget(m_view.model().isTranscriptPanelVisible() ? 1 : 0);
    drawTranscriptToggle();
}

void ExpandedPanelView::drawTranscriptToggle()
{
    const qreal open = m_toggleOpen->value();
    const QColor color = OverlayStyle::white(0.5 + 0.5 * open);
    // "chevron.right" turned a quarter turn is "chevron.down"; the ends are drawn as themselves.
    QPixmap chevron;
    if (open <= 0 || open >= 1) {
        chevron = SymbolIcons::pixmap(open >= 1 ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), 9,
                                      color, devicePixelRatioF());
    } else {
        const QPixmap right = SymbolIcons::pixmap(QStringLiteral("chevron.right"), 9, color, devicePixelRatioF());
        chevron = QPixmap(right.size());
        chevron.setDevicePixelRatio(right.devicePixelRatio());
        chevron.fill(Qt::transparent);
        QPainter painter(&chevron);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSizeF size = right.deviceIndependentSize();
        painter.translate(size.width() / 2, size.height() / 2);
        painter.rotate(90 * open);
        painter.drawPixmap(QPointF(-size.width() / 2, -size.height() / 2), right);
    }
    m_transcriptToggle->setIcon(QIcon(chevron));
    m_transcriptToggle->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                                     " padding: 0; }")
                                          .arg(OverlayStyle::rgba(color)));
}

void ExpandedPanelView::refreshMainArea()
{
    const bool transcript = m_view.model().isTranscriptPanelVisible();
    m_transcript->setVisible(transcript);
    m_adviceColumn->setVisible(!transcript);
    refreshTranscriptToggle();
}

void ExpandedPanelView::refreshInterviewButton()
{
    m_jdImport->setVisible(StatusStripModel::isInterview(m_view.model().currentPreset()));
    refreshGenerating();
    fitInputRow();
}

bool ExpandedPanelView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        const auto *resize = static_cast<QResizeEvent *>(event);
        // Only the width decides what gives way; the header's own height
        // changes when the strip moves rows.
        if (resize->size().width() != resize->oldSize().width()) {
            if (watched == m_header)
                fitHeader();
            else if (watched == m_inputRow)
                fitInputRow();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ExpandedPanelView::fitHeader()
{
    if (!m_header || m_fittingHeader)
        return;
    m_fittingHeader = true;
    const int width = m_header->width();
    // From the fullest look to the most condensed; the first that fits
    // stands, or the last when none does. Each look gives way one step more
    // than the one before, in the order of `HeaderStep`; on one row the strip
    // moves to a row of its own before its status word goes.
    bool fits = false;
    for (bool ownRow : {false, true}) {
        const int last = int(ownRow ? HeaderStep::statusWord : HeaderStep::clickThroughKeycap);
        for (int given = 0; given <= last && !fits; ++given) {
            applyHeaderLook(ownRow, given, width);
            fits = headerMinimumWidth() <= width;
        }
        if (fits)
            break;
    }
    m_fittingHeader = false;
}

void ExpandedPanelView::applyHeaderLook(bool ownRow, int given, int width)
{
    const auto gives = [given](HeaderStep step) { return given >= int(step); };
    placeStrip(ownRow);
    m_whatKeycap->setVisible(!gives(HeaderStep::askKeycap) && !m_whatKeycap->text().isEmpty());
    int condensed = 0;
    if (gives(HeaderStep::statusWord))
        condensed = StatusStrip::dropsStatusWord;
    else if (gives(HeaderStep::clickThroughKeycap))
        condensed = StatusStrip::dropsClickThroughKeycap;
    else if (gives(HeaderStep::chips))
        condensed = StatusStrip::shortensChips;
    m_strip->setCondensed(condensed);
    // From its step on, the name gives only what the row still lacks: the
    // room a later step frees goes back to it.
    m_strip->setPresetNameCut(0);
    if (!gives(HeaderStep::presetName))
        return;
    int over = headerMinimumWidth() - width;
    if (over <= 0)
        return;
    // Down to its first letters and still too wide: this look cannot fit.
    m_strip->setPresetNameCut(QWIDGETSIZE_MAX);
    if (headerMinimumWidth() > width)
        return;
    // A cut can land a pixel short; the shortest name is known to fit.
    int cut = 0;
    for (int attempt = 0; attempt < 3 && over > 0; ++attempt) {
        cut += over;
        m_strip->setPresetNameCut(cut);
        over = headerMinimumWidth() - width;
    }
    if (over > 0)
        m_strip->setPresetNameCut(QWIDGETSIZE_MAX);
}

void ExpandedPanelView::placeStrip(bool ownRow)
{
    if (ownRow == m_stripOnOwnRow)
        return;
    m_stripOnOwnRow = ownRow;
    if (ownRow) {
        m_buttonRow->removeWidget(m_strip);
        m_stripRow->addWidget(m_strip, 1);
        // The buttons keep to the right edge, under the strip's menu.
        m_buttonRow->insertStretch(0, 1);
    } else {
        delete m_buttonRow->takeAt(0);
        m_stripRow->removeWidget(m_strip);
        m_buttonRow->insertWidget(0, m_strip, 1);
    }
}

int ExpandedPanelView::headerMinimumWidth() const
{
    // Asked at once, before the posted layout requests run: every layout and
    // size the header remembers may predate a text or a look just changed.
    const QList<QWidget *> widgets = m_header->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (widget->layout())
            widget->layout()->invalidate();
        widget->updateGeometry();
    }
    m_stripRow->invalidate();
    m_buttonRow->invalidate();
    m_header->layout()->invalidate();
    // Measured as while an answer is coming, spinner and all: the look must
    // not change as the spinner comes and goes, or "What should I say?" moves
    // from under the pointer right after a click.
    const int spinner = m_generatingSpinner->isHidden()
        ? m_generatingSpinner->minimumWidth() + m_whatShouldISay->layout()->spacing()
        : 0;
    return m_header->layout()->minimumSize().width() + spinner;
}

void ExpandedPanelView::refreshKeys()
{
    using Action = OverlayKeycaps::Action;
    m_whatKeycap->setText(OverlayKeycaps::keycap(Action::whatShouldISay));
    m_hideButton->setToolTip(OverlayTexts::hideHelp());
    m_hideButton->setAccessibleName(OverlayTexts::hideHelp());
    m_followUp->setKeycap(OverlayKeycaps::keycap(Action::followUp), OverlayTexts::followUpHelp());
    m_minutes->setKeycap(OverlayKeycaps::keycap(Action::minutes), OverlayTexts::minutesHelp());
    m_screen->setKeycap(OverlayKeycaps::keycap(Action::askAboutScreen), OverlayTexts::askAboutScreenHelp());
    // A longer or shorter key changes what fits.
    fitHeader();
    fitInputRow();
}

void ExpandedPanelView::fitInputRow()
{
    if (!m_inputRow || !m_questionShape)
        return;
    const auto *row = static_cast<QBoxLayout *>(m_inputRow->layout());
    const QMargins margins = row->contentsMargins();
    int buttons = 0;
    for (IconActionButton *button : m_inputRow->findChildren<IconActionButton *>(Qt::FindDirectChildrenOnly)) {
        if (button->isHidden())
            continue;
        button->setShowsKeycap(true);
        buttons += row->spacing() + button->sizeHint().width();
    }
    // The prompt in full: its text, the field's padding and the line edit's own margins.
    const QString prompt = QStringLiteral("Ask anything about the conversation");
    const int field = QFontMetrics(OverlayStyle::font(15)).horizontalAdvance(prompt) + 2 * 16 + 8;
    const bool room = m_inputRow->width() - margins.left() - margins.right() - buttons >= field;
    for (IconActionButton *button : {m_followUp, m_minutes, m_screen})
        button->setShowsKeycap(room);
}

void ExpandedPanelView::paintEvent(QPaintEvent *event)
{
    constexpr qreal radius = OverlayStyle::panelCornerRadius;
    QPainter painter(this);
    // The backing's two layers (black at 45 %, the panel colour over it) as
    // the one colour they compose to: one blend of the exposed area, not two.
    const qreal under = 0.45;
    const qreal over = m_snapshot ? 0.92 : 0.6;
    const qreal alpha = over + under * (1 - over);
    QColor backing = QColor::fromRgbF(float(0.11 * over / alpha), float(0.12 * over / alpha),
                                      float(0.14 * over / alpha));
    backing.setAlphaF(float(alpha));
    // Most repaints are small areas well inside the panel (the level bars, a
    // transcript line), where the rounded outline covers every pixel: there
    // the same blend without rasterising the outline.
    const int corner = int(radius) + 1;
    const QRect across = rect().adjusted(corner, 1, -corner, -1);
    const QRect down = rect().adjusted(1, corner, -1, -corner);
    if (across.contains(event->rect()) || down.contains(event->rect())) {
        painter.fillRect(event->rect(), backing);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(panel, radius, radius);
    painter.fillPath(path, backing);
    painter.setPen(QPen(OverlayStyle::white(0.12), 0.5));
    painter.drawPath(path);
}

void ExpandedPanelView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_question)
        m_question->setFocus(Qt::OtherFocusReason);
}
