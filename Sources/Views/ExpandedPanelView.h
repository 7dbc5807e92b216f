#pragma once

#include <QPointer>
#include <QWidget>

class AdviceArea;
class AdviceNoticeView;
class AdvisoryCopyHeader;
class AdvisoryManager;
class AudioCaptureManager;
class BusySpinner;
class ChromeIconButton;
class IconActionButton;
class LiveTranscriptView;
class OverlayPanelController;
class OverlayViewModel;
class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class SpeakerNamingView;
class StatusStrip;
class ViewTransition;

// The expanded overlay: the header (status strip, "What should I say?",
// speaker naming, collapse, hide), the error list when opened, the advice or
// the live transcript, the transcript toggle and the input row.
class ExpandedPanelView : public QWidget
{
    Q_OBJECT

public:
    ExpandedPanelView(OverlayViewModel &view, OverlayPanelController &panel, AudioCaptureManager &audio,
                      AdvisoryManager &advisory, QWidget *parent = nullptr);
    ~ExpandedPanelView() override;

    AdviceArea *adviceArea() const { return m_advice; }
    AdviceNoticeView *notice() const { return m_notice; }
    LiveTranscriptView *transcriptView() const { return m_transcript; }
    SpeakerNamingView *speakerPopover() const;
    QLineEdit *questionField() const { return m_question; }
    StatusStrip *statusStrip() const { return m_strip; }
    // How far the transcript toggle has eased towards its open look (0 to 1).
    ViewTransition *transcriptToggleOpening() const { return m_toggleOpen; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildErrorPanel();
    QWidget *buildMainArea();
    QWidget *buildTranscriptToggle();
    QWidget *buildInputRow();
    void refreshGenerating();
    void refreshErrors();
    void refreshSpeakers();
    void refreshTranscriptToggle();
    void drawTranscriptToggle();
    void refreshMainArea();
    void refreshInterviewButton();
    void syncPopover();
    // What gives way when the header is short of room, first to last: the
    // keycap of "What should I say?", the preset's name (down to its first
    // letters), the issues and reconnecting chips (to their count and
    // spinner), the click-through keycap; then the strip takes a row of its
    // own, where the same steps apply again, and only then does the status
    // word go. The depth, the salary range and the status word never shorten.
    enum class HeaderStep { askKeycap = 1, presetName, chips, clickThroughKeycap, statusWord };
    // Narrow panels: the header takes the fullest look that fits its width.
    void fitHeader();
    // The look with the first `given` steps taken.
    void applyHeaderLook(bool ownRow, int given, int width);
    void placeStrip(bool ownRow);
    int headerMinimumWidth() const;
    // The action keycaps give way before the question field cuts its prompt.
    void fitInputRow();
    // The keys named in keycaps and tooltips, as the layout types them now.
    void refreshKeys();

    OverlayViewModel &m_view;
    OverlayPanelController &m_panel;
    AdvisoryManager &m_advisory;
    bool m_snapshot = false;

    StatusStrip *m_strip = nullptr;
    QWidget *m_header = nullptr;
    QBoxLayout *m_stripRow = nullptr;
    QBoxLayout *m_buttonRow = nullptr;
    bool m_stripOnOwnRow = false;
    bool m_fittingHeader = false;
    QWidget *m_inputRow = nullptr;
    QWidget *m_questionShape = nullptr;
    QPushButton *m_whatShouldISay = nullptr;
    BusySpinner *m_generatingSpinner = nullptr;
    QLabel *m_whatKeycap = nullptr;
    ChromeIconButton *m_speakersButton = nullptr;
    ChromeIconButton *m_hideButton = nullptr;
    QPointer<SpeakerNamingView> m_popover;
    QWidget *m_errorPanel = nullptr;
    QVBoxLayout *m_errorRows = nullptr;
    QWidget *m_mainArea = nullptr;
    LiveTranscriptView *m_transcript = nullptr;
    QWidget *m_adviceColumn = nullptr;
    QScrollArea *m_adviceScroll = nullptr;
    AdvisoryCopyHeader *m_copyHeader = nullptr;
    AdviceArea *m_advice = nullptr;
    AdviceNoticeView *m_notice = nullptr;
    QPushButton *m_transcriptToggle = nullptr;
    ViewTransition *m_toggleOpen = nullptr;
    QLineEdit *m_question = nullptr;
    IconActionButton *m_followUp = nullptr;
    IconActionButton *m_minutes = nullptr;
    IconActionButton *m_screen = nullptr;
    IconActionButton *m_jdImport = nullptr;
};
