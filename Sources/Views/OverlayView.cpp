#include "OverlayView.h"

#include "AppModel.h"
#include "ExpandedPanelView.h"
#include "OverlayPanelController.h"
#include "OverlayPillView.h"
#include "OverlayViewModel.h"
#include "SnapshotMode.h"
#include "StealthWindowAccessor.h"

#include <QHideEvent>
#include <QVBoxLayout>

OverlayView::OverlayView(AppModel &model, AudioCaptureManager &audio, TranscriptionManager &transcription,
                         AdvisoryManager &advisory, OverlaySettings &settings, bool snapshotMode,
                         std::shared_ptr<ViewClock> clock, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_audio(audio)
    , m_transcription(transcription)
    , m_advisory(advisory)
    , m_viewModel(new OverlayViewModel(model, transcription, settings, std::move(clock), this))
    , m_panel(new OverlayPanelController(*m_viewModel, audio, advisory, this))
{
    setObjectName(QStringLiteral("overlayRoot"));
    setAttribute(Qt::WA_TranslucentBackground);
    SnapshotMode::set(this, snapshotMode);
    // One face at a time; the hidden one does not count for the window's size.
    m_faces = new QVBoxLayout(this);
    m_faces->setContentsMargins(0, 0, 0, 0);
    m_faces->setSpacing(0);
    // The pill is built when the overlay first takes its shape (showMode):
    // it reads everything it shows from the state then, and the overlay
    // starts expanded unless the user left it as a pill.
    m_expanded = new ExpandedPanelView(*m_viewModel, *m_panel, audio, advisory, this);
    m_faces->addWidget(m_expanded);
    new StealthWindowAccessor(this);

    connect(&m_model, &AppModel::overlayModeChanged, this, &OverlayView::showMode);
    connect(m_viewModel, &OverlayViewModel::sheetsChanged, this, &OverlayView::syncSheets);
    showMode();
}

OverlayView::~OverlayView()
{
    // Everything shown goes before the state and the actions it refers to:
    // a closing sheet or popover reports back to them on its way out.
    for (QPointer<QWidget> *sheet : {&m_jdImportSheet, &m_historySheet, &m_onboardingSheet}) {
        if (*sheet)
            delete sheet->data();
    }
    delete m_pill;
    m_pill = nullptr;
    delete m_expanded;
    m_expanded = nullptr;
}

QSize OverlayView::sizeHint() const
{
    if (m_model.overlayMode() == OverlayMode::pill)
        return m_pill ? m_pill->sizeHint() : OverlayPillView::pillSize;
    return m_expanded->sizeHint();
}

void OverlayView::showMode()
{
    // The face swaps at once; the window's frame is the shell's.
    const bool pill = m_model.overlayMode() == OverlayMode::pill;
    if (pill && !m_pill) {
        m_pill = new OverlayPillView(m_model, m_audio, m_transcription, m_advisory, this);
        m_faces->insertWidget(0, m_pill);
    }
    m_expanded->setVisible(!pill);
    if (m_pill)
        m_pill->setVisible(pill);
    updateGeometry();
}

void OverlayView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_viewModel->contentShown();
}

void OverlayView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_viewModel->contentHidden();
}

void OverlayView::syncSheets()
{
    OverlayViewModel &view = *m_viewModel;
    syncSheet(view.showJDImport(), m_jdImportSheet, m_jdImportFactory, [&view] { view.setShowJDImport(false); });
    syncSheet(view.showMeetingHistory(), m_historySheet, m_historyFactory, [&view] { view.setShowMeetingHistory(false); });
    std::function<QWidget *()> onboarding;
    if (m_onboardingFactory) {
        onboarding = [this] {
            return m_onboardingFactory(!m_model.openAIAPIKey().isEmpty(), [this] { m_viewModel->finishOnboarding(); });
        };
    }
    syncSheet(view.showOnboarding(), m_onboardingSheet, onboarding, [&view] { view.setShowOnboarding(false); });
}

void OverlayView::syncSheet(bool wanted, QPointer<QWidget> &sheet, const std::function<QWidget *()> &build,
                            const std::function<void()> &closed)
{
    if (wanted && !sheet && build) {
        QWidget *content = build();
        if (!content)
            return;
        // A window of its own beside the overlay, kept out of our own captures
        // from the start: an ordinary one, not owned by the overlay (an owned
        // window lives in its owner's always-on-top layer).
        content->setParent(window(), Qt::Window);
        content->setAttribute(Qt::WA_DeleteOnClose);
        new StealthWindowAccessor(content);
        // The view forgets the sheet before the state hears it went: the
        // state's change calls back here while the sheet is half destroyed,
        // and nothing may touch it then.
        connect(content, &QObject::destroyed, this, [&sheet] { sheet = nullptr; });
        // Tied to the state it writes: it never runs once that state is gone.
        connect(content, &QObject::destroyed, m_viewModel, closed);
        sheet = content;
        content->show();
        content->raise();
        content->activateWindow();
    } else if (!wanted && sheet) {
        sheet->close();
    }
}
