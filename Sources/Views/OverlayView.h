#pragma once

#include "ViewClock.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class AdvisoryManager;
class AppModel;
class AudioCaptureManager;
class ExpandedPanelView;
class OverlayPanelController;
class OverlayPillView;
class OverlaySettings;
class OverlayViewModel;
class QVBoxLayout;
class TranscriptionManager;

// The overlay's root: the pill or the expanded panel by the overlay mode, and
// the three windows it presents (job-description import, meeting history,
// first-run onboarding), each built by a factory its owner provides. The
// shell hosts one for the life of the process.
class OverlayView : public QWidget
{
    Q_OBJECT

public:
    // Builds the content of a presented window; it is shown as a window of its own.
    using SheetFactory = std::function<QWidget *()>;
    // Builds the onboarding; `onDone` finishes it.
    using OnboardingFactory = std::function<QWidget *(bool apiKeyIsSet, std::function<void()> onDone)>;

    OverlayView(AppModel &model, AudioCaptureManager &audio, TranscriptionManager &transcription,
                AdvisoryManager &advisory, OverlaySettings &settings, bool snapshotMode = false,
                std::shared_ptr<ViewClock> clock = ViewClock::system(), QWidget *parent = nullptr);
    ~OverlayView() override;

    void setJDImportFactory(SheetFactory factory) { m_jdImportFactory = std::move(factory); }
    void setMeetingHistoryFactory(SheetFactory factory) { m_historyFactory = std::move(factory); }
    void setOnboardingFactory(OnboardingFactory factory) { m_onboardingFactory = std::move(factory); }

    OverlayViewModel &viewModel() const { return *m_viewModel; }
    OverlayPanelController &panel() const { return *m_panel; }
    // Null until the overlay first takes the pill's shape.
    OverlayPillView *pill() const { return m_pill; }
    ExpandedPanelView *expanded() const { return m_expanded; }

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void showMode();
    void syncSheets();
    void syncSheet(bool wanted, QPointer<QWidget> &sheet, const std::function<QWidget *()> &build,
                   const std::function<void()> &closed);

    AppModel &m_model;
    AudioCaptureManager &m_audio;
    TranscriptionManager &m_transcription;
    AdvisoryManager &m_advisory;
    OverlayViewModel *m_viewModel;
    OverlayPanelController *m_panel;
    QVBoxLayout *m_faces;
    OverlayPillView *m_pill = nullptr;
    ExpandedPanelView *m_expanded;
    SheetFactory m_jdImportFactory;
    SheetFactory m_historyFactory;
    OnboardingFactory m_onboardingFactory;
    QPointer<QWidget> m_jdImportSheet;
    QPointer<QWidget> m_historySheet;
    QPointer<QWidget> m_onboardingSheet;
};
