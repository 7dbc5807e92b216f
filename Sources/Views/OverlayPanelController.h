#pragma once

#include "AdvisoryContext.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class AdvisoryManager;
class AppModel;
class AudioCaptureManager;
class OverlayViewModel;
class TranscriptionManager;

// The expanded panel's actions: the debounced "What should I say?", the typed
// question, follow-ups, minutes and the question about the screen, each built
// from the transcript and the application state and handed to the coaching
// engine; and the active problems with their dismissal. Every request runs as
// a task of its own that the panel never cancels. Main thread only.
class OverlayPanelController : public QObject
{
    Q_OBJECT

public:
    // Keeps the result of a minutes stream once it has ended (the shell's rule).
    using SummaryKeeper = std::function<void()>;
    // Called with the transcript before a minutes stream starts, so the result
    // is kept for the account and call it was asked for.
    using SummaryPersister = std::function<SummaryKeeper(const QString &transcript)>;

    static constexpr std::chrono::milliseconds advisoryDebounce{2000};
    static constexpr int requestTranscriptLines = 200;
    static constexpr int screenTranscriptLines = 40;

    OverlayPanelController(OverlayViewModel &view, AudioCaptureManager &audio, AdvisoryManager &advisory,
                           QObject *parent = nullptr);

    void setSummaryPersister(SummaryPersister persister) { m_persistSummary = std::move(persister); }

    // The header button: starts a request unless one started within the last 2 s.
    void pressWhatShouldISay();
    // Return in the question field.
    void submit();
    void requestFollowUp();
    void requestMinutes();
    void requestAboutScreen();

    QCoro::Task<void> generateAdvisory(AdvisoryMode mode, std::optional<QString> query);
    QCoro::Task<void> askAboutScreen();

    // Capture, transcription, advice, keyring and hot-key problems, in this
    // order; a present but empty text counts.
    QStringList activeErrors() const;
    bool showsErrorPanel() const;
    // Clears every problem but the hot-key warning and closes the list.
    void dismissErrors();

    void toggleTranscript();
    void collapse();
    void hideOverlay();

    // The last `count` transcript lines joined with line feeds.
    QString recentTranscript(int count) const;

Q_SIGNALS:
    void activeErrorsChanged();

private:
    AdvisoryContext contextFor(AdvisoryMode mode, std::optional<QString> query, const QString &transcript) const;

    OverlayViewModel &m_view;
    AppModel &m_model;
    TranscriptionManager &m_transcription;
    AudioCaptureManager &m_audio;
    AdvisoryManager &m_advisory;
    SummaryPersister m_persistSummary;
};
