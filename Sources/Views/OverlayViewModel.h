#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "ViewClock.h"

class AppModel;
class OverlaySettings;
class TranscriptionManager;

// The overlay's own state, shared by its two faces, the advice cards and the
// panel's actions: the typed question, which sheets and panels are open, the
// copy toast, the debounce time of "What should I say?" and the headline
// settled for the answer that is streaming now. It follows the speaker list,
// the advice text, the end of a stream and the panic token. Main thread only.
class OverlayViewModel : public QObject
{
    Q_OBJECT

public:
    // Puts a text on the clipboard.
    using ClipboardWriter = std::function<void(const QString &)>;

    static constexpr std::chrono::milliseconds toastDuration{2000};

    OverlayViewModel(AppModel &model, TranscriptionManager &transcription, OverlaySettings &settings,
                     std::shared_ptr<ViewClock> clock = ViewClock::system(), QObject *parent = nullptr);

    AppModel &model() const { return m_model; }
    TranscriptionManager &transcription() const { return m_transcription; }
    OverlaySettings &settings() const { return m_settings; }
    ViewClock &clock() const { return *m_clock; }

    QString inputText() const { return m_inputText; }
    void setInputText(const QString &text);

    bool showJDImport() const { return m_showJDImport; }
    void setShowJDImport(bool show);
    bool showMeetingHistory() const { return m_showMeetingHistory; }
    void setShowMeetingHistory(bool show);
    bool showOnboarding() const { return m_showOnboarding; }
    void setShowOnboarding(bool show);
    bool showErrorDetails() const { return m_showErrorDetails; }
    void setShowErrorDetails(bool show);
    bool showSpeakerNaming() const { return m_showSpeakerNaming; }
    void setShowSpeakerNaming(bool show);

    bool showCopiedToast() const { return m_showCopiedToast; }

    // When "What should I say?" last started a request; none before the first.
    std::optional<std::chrono::milliseconds> lastAdvisoryRequestTime() const { return m_lastAdvisoryRequestTime; }
    void setLastAdvisoryRequestTime(std::chrono::milliseconds time) { m_lastAdvisoryRequestTime = time; }

    std::optional<QString> settledHeadline() const { return m_settledHeadline; }
    std::optional<QUuid> settledGenerationID() const { return m_settledGenerationID; }
    // The settled headline when it belongs to the answer now in the advice text.
    std::optional<QString> currentSettledHeadline() const;

    // The content came on screen: opens the onboarding until it was finished.
    void contentShown();
    // The content left the screen: the pending toast hide is dropped and the toast hidden.
    void contentHidden();
    // The onboarding's done action: stores the flag, then closes the sheet.
    void finishOnboarding();

    // The COPY button: the copy text of the current answer to the clipboard,
    // and the "Copied!" toast until 2 s after the last copy.
    void copyAdvice();
    void copyToClipboard(const QString &text);
    void setClipboardWriter(ClipboardWriter writer) { m_clipboardWriter = std::move(writer); }

Q_SIGNALS:
    void inputTextChanged();
    void sheetsChanged();
    void showErrorDetailsChanged();
    void showSpeakerNamingChanged();
    void showCopiedToastChanged();
    void settledHeadlineChanged();

private:
    void speakerClustersChanged();
    void advisoryTextChanged();
    void streamingChanged();
    void panicTokenChanged();
    void setSettled(std::optional<QString> headline, std::optional<QUuid> generation);
    void setShowCopiedToast(bool show);
    void setFlag(bool &flag, bool value, void (OverlayViewModel::*changed)());

    AppModel &m_model;
    TranscriptionManager &m_transcription;
    OverlaySettings &m_settings;
    std::shared_ptr<ViewClock> m_clock;
    ClipboardWriter m_clipboardWriter;

    QString m_inputText;
    bool m_showCopiedToast = false;
    std::optional<std::chrono::milliseconds> m_lastAdvisoryRequestTime;
    bool m_showJDImport = false;
    bool m_showMeetingHistory = false;
    bool m_showOnboarding = false;
    std::shared_ptr<ViewClock::Call> m_toastTask;
    bool m_showErrorDetails = false;
    bool m_showSpeakerNaming = false;
    std::optional<QString> m_settledHeadline;
    std::optional<QUuid> m_settledGenerationID;
    bool m_hadSpeakers = false;
    bool m_wasStreaming = false;
};
