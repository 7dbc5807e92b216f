#include "SessionControl.h"

#include "Account.h"
#include "AdvisoryManager.h"
#include "AppModel.h"
#include "AudioBackend.h"
#include "AudioCaptureManager.h"
#include "AudioServerError.h"
#include "HotkeyTable.h"
#include "KelvrinLogger.h"
#include "MeetingMinutes.h"
#include "SensitiveState.h"
#include "SummaryGenerationRequest.h"
#include "TranscriptionManager.h"
#include "UserFacingError.h"

#include <QCoroSignal>
#include <QPointer>

namespace {

// Whether a capture start failed because no audio server answered (none
// runs yet, or it does not answer), rather than for a refusal or a device.
bool serverWasMissing(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const AudioServerError &error) {
        const AudioBackendError::Kind kind = error.backendError().kind;
        return kind == AudioBackendError::Kind::ServerUnavailable || kind == AudioBackendError::Kind::TimedOut;
    } catch (...) {
        return false;
    }
}

QString listeningStartsWithTheServer()
{
    return QStringLiteral(". Listening starts by itself as soon as the sound server (PulseAudio or PipeWire) runs.");
}

} // namespace

// Releases the capture flag on every way out of a coroutine, also when the
// session control is gone by then.
class SessionControl::MutationGuard
{
public:
    explicit MutationGuard(SessionControl *control)
        : m_control(control)
    {
        control->setMutating(true);
    }
    ~MutationGuard() { release(); }
    void release()
    {
        if (m_control)
            m_control->setMutating(false);
        m_control = nullptr;
    }
    MutationGuard(const MutationGuard &) = delete;
    MutationGuard &operator=(const MutationGuard &) = delete;

private:
    QPointer<SessionControl> m_control;
};

SessionControl::SessionControl(AppModel &model, AudioCaptureManager &audio, TranscriptionManager &transcription,
                               AdvisoryManager &advisory, DatabaseManager &database, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_audio(audio)
    , m_transcription(transcription)
    , m_advisory(advisory)
    , m_minutes(model, advisory, database)
{
    // A notice asking the user to start listening goes once listening has
    // started, transcription too, or the first words have come in.
    const auto listeningStarted = [this] { m_model.clearAdvisoryNotice(AdvisoryNotice::needsListening); };
    connect(&m_audio, &AudioCaptureManager::isCapturingChanged, this, [this, listeningStarted](bool capturing) {
        if (!capturing)
            return;
        listeningStarted();
        // So does a notice that listening could not start.
        m_model.clearAdvisoryNotice(AdvisoryNotice::captureFailure);
    });
    connect(&m_transcription, &TranscriptionManager::isTranscribingChanged, this, [this, listeningStarted] {
        if (m_transcription.isTranscribing())
            listeningStarted();
    });
    connect(&m_transcription, &TranscriptionManager::transcriptVersionChanged, this, [this, listeningStarted] {
        if (!m_transcription.transcriptLines().isEmpty())
            listeningStarted();
    });
    // Queued: the backend announces a connection from inside its own calls.
    connect(m_audio.backend().get(), &AudioBackend::connected, this, &SessionControl::handleAudioServerArrival,
            Qt::QueuedConnection);
}

void SessionControl::handleAudioServerArrival()
{
    if (!m_startWaitsForServer)
        return;
    m_startWaitsForServer = false;
    qCInfo(KelvrinLogger::app()) << "The audio server is there now; starting capture.";
    startCaptureIfNeeded(false);
}

QString SessionControl::startupFailureText(const QString &description, bool serverMissing)
{
    // Nothing was refused when no server answered: the start comes by itself.
    if (serverMissing)
        return QStringLiteral("Audio startup failed: ") + description + listeningStartsWithTheServer();
    return QStringLiteral("Audio startup failed: ") + description
        + QStringLiteral(". Grant Microphone access, then reopen the app or toggle the overlay (%1).")
              .arg(HotkeyTable::keycap(HotkeyAction::ToggleOverlay));
}

QString SessionControl::noTranscriptText()
{
    return QStringLiteral("No transcript available yet. Start listening first.");
}

bool SessionControl::transcriptionNeedsAccount() const
{
    // Every mode but the on-device one reaches the service with the account's
    // credential, unless a key of its own is set.
    return m_transcription.transcriptionMode() != TranscriptionManager::TranscriptionMode::Local
        && !m_transcription.apiKey().has_value();
}

bool SessionControl::transcriptionConfigured() const
{
    if (!m_transcription.realtimeService())
        return false;
    // With nobody signed in such a start could only fail, and it would tell a
    // user who never signed in that a session expired; the sign-in starts
    // transcription instead.
    return !transcriptionNeedsAccount() || Account::currentPrincipalId().has_value();
}

void SessionControl::setMutating(bool mutating)
{
    if (m_isMutatingCapture == mutating)
        return;
    m_isMutatingCapture = mutating;
    Q_EMIT isMutatingCaptureChanged(mutating);
}

QCoro::Task<void> SessionControl::toggleAudioCapture()
{
    if (m_isMutatingCapture)
        co_return;
    QPointer<SessionControl> self(this);
    MutationGuard guard(this);

    if (m_audio.isCapturing()) {
        m_userStoppedTranscription = true;
        co_await m_audio.stopCapture();
        if (!self)
            co_return;
        m_transcription.stopTranscribing();
        const QString transcript = m_transcription.getFullTranscriptWithSpeakers();
        if (transcript.isEmpty())
            co_return;
        // The call is in the history from here on; its minutes join it when
        // they come, and the next call may start meanwhile.
        m_minutes.keepEndedCall(transcript);
        guard.release();
        // The minutes stream into the advice area, which the transcript covers.
        m_model.setIsTranscriptPanelVisible(false);
        co_await streamMinutes(transcript);
        co_return;
    }

    m_model.setIsPanicked(false);
    m_transcription.clearTranscript();
    m_minutes.forgetStoredCall();
    AudioCaptureManager::CaptureStartOutcome outcome = AudioCaptureManager::CaptureStartOutcome::Started;
    std::exception_ptr failure;
    try {
        outcome = co_await m_audio.startCapture();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        QString notice = QStringLiteral("Audio error: ") + UserFacingError::describe(failure);
        if (serverWasMissing(failure)) {
            m_startWaitsForServer = true;
            notice += listeningStartsWithTheServer();
        }
        m_model.showAdvisoryNotice(notice, AdvisoryNotice::captureFailure);
        co_return;
    }
    if (outcome == AudioCaptureManager::CaptureStartOutcome::AlreadyActive) {
        qCDebug(KelvrinLogger::app()) << "toggleAudioCapture: capture already active elsewhere; leaving it alone.";
        co_return;
    }
    if (outcome == AudioCaptureManager::CaptureStartOutcome::CalledOff)
        co_return;
    if (m_model.isPanicked()) {
        co_await m_audio.stopCapture();
        co_return;
    }
    m_userStoppedTranscription = false;
    m_automaticStartFailed = false;
    m_startWaitsForServer = false;
    if (transcriptionConfigured())
        m_transcription.startTranscribing(&m_audio);
}

QCoro::Task<void> SessionControl::toggleTranscription()
{
    if (m_transcription.isTranscribing()) {
        m_userStoppedTranscription = true;
        m_transcription.stopTranscribing();
        co_return;
    }
    if (!m_audio.isCapturing()) {
        co_await toggleAudioCapture();
        co_return;
    }
    m_userStoppedTranscription = false;
    m_transcription.startTranscribing(&m_audio);
}

QCoro::Task<void> SessionControl::startCaptureIfNeeded(bool announceErrors)
{
    if (m_model.isPanicked() || m_audio.isCapturing() || m_isMutatingCapture)
        co_return;
    QPointer<SessionControl> self(this);
    MutationGuard guard(this);

    AudioCaptureManager::CaptureStartOutcome outcome = AudioCaptureManager::CaptureStartOutcome::Started;
    std::exception_ptr failure;
    try {
        outcome = co_await m_audio.startCapture();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        const QString description = UserFacingError::describe(failure);
        qCWarning(KelvrinLogger::app()).noquote() << QStringLiteral("Audio start failed: %1").arg(description);
        m_automaticStartFailed = true;
        const bool serverMissing = serverWasMissing(failure);
        if (serverMissing)
            m_startWaitsForServer = true;
        if (announceErrors)
            m_model.showAdvisoryNotice(startupFailureText(description, serverMissing), AdvisoryNotice::captureFailure);
        co_return;
    }
    if (outcome == AudioCaptureManager::CaptureStartOutcome::AlreadyActive) {
        qCDebug(KelvrinLogger::app()) << "startCaptureIfNeeded: capture already active elsewhere; leaving it alone.";
        co_return;
    }
    if (outcome == AudioCaptureManager::CaptureStartOutcome::CalledOff)
        co_return;
    if (m_model.isPanicked()) {
        co_await m_audio.stopCapture();
        co_return;
    }
    m_automaticStartFailed = false;
    m_startWaitsForServer = false;
    if (transcriptionConfigured())
        m_transcription.startTranscribing(&m_audio);
    m_model.clearAdvisoryNotice(AdvisoryNotice::captureFailure);
}

QCoro::Task<void> SessionControl::retryFailedAutomaticStart()
{
    if (!m_automaticStartFailed)
        co_return;
    co_await startCaptureIfNeeded(false);
}

QCoro::Task<void> SessionControl::panicHide()
{
    if (m_hideWindows)
        m_hideWindows();
    m_model.setIsOverlayVisible(false);
    m_model.setIsClickThrough(false);
    m_model.setIsPanicked(true);
    m_startWaitsForServer = false;
    m_advisory.cancelGeneration();
    m_transcription.stopTranscribing();
    m_transcription.clearTranscript();
    m_minutes.forgetStoredCall();
    SensitiveState::clear(m_model);
    co_await m_audio.stopCapture();
}

QCoro::Task<void> SessionControl::generateMeetingSummary()
{
    m_model.setIsOverlayVisible(true);
    m_model.setOverlayMode(OverlayMode::expanded);
    m_model.setIsTranscriptPanelVisible(false);
    const QString transcript = m_transcription.getFullTranscriptWithSpeakers();
    if (transcript.isEmpty()) {
        m_model.showAdvisoryNotice(noTranscriptText(), AdvisoryNotice::needsListening);
        co_return;
    }
    co_await streamMinutes(transcript);
}

QCoro::Task<void> SessionControl::streamMinutes(const QString &transcript)
{
    QPointer<SessionControl> self(this);
    const MeetingMinutes::Request minutes = m_minutes.begin(transcript);
    const SummaryGenerationRequest request = SummaryGenerationRequest::make(transcript, m_model);
    co_await m_advisory.generateStreaming(request.advisoryContext(), AdvisoryManager::StreamTarget::advisory);
    if (!self)
        co_return;
    m_minutes.persistGeneratedSummary(minutes);
}

void SessionControl::handleSignInCompleted()
{
    m_transcription.setLastError(std::nullopt);
    if (m_audio.isCapturing() && !m_transcription.isTranscribing() && transcriptionConfigured()
        && !m_userStoppedTranscription && !m_model.isPanicked())
        m_transcription.startTranscribing(&m_audio);
}

void SessionControl::handleAccountChanged()
{
    if (!Account::currentPrincipalId())
        return;
    if (m_audio.isCapturing() && !m_transcription.isTranscribing() && transcriptionConfigured()
        && !m_userStoppedTranscription && !m_model.isPanicked())
        m_transcription.startTranscribing(&m_audio);
}

void SessionControl::handleSignedOut()
{
    if (m_transcription.isTranscribing() && transcriptionNeedsAccount())
        m_transcription.stopTranscribing();
}

QCoro::Task<void> SessionControl::endForQuit(std::chrono::milliseconds minutesBound)
{
    QPointer<SessionControl> self(this);
    // Also calls off a start still under way.
    m_userStoppedTranscription = true;
    co_await m_audio.stopCapture();
    if (!self)
        co_return;
    m_transcription.stopTranscribing();
    const QString transcript = m_transcription.getFullTranscriptWithSpeakers();
    // A call the history has already (a stop, minutes asked for) keeps what it has.
    if (!m_model.isPanicked() && m_minutes.keepEndedCall(transcript))
        streamMinutes(transcript);
    if (m_minutes.pendingRequests() > 0)
        co_await qCoro(&m_minutes, &MeetingMinutes::allKept, minutesBound);
    if (!self)
        co_return;
    if (m_minutes.pendingRequests() > 0) {
        qCInfo(KelvrinLogger::app()) << "Quitting before the minutes came; the call is kept without them.";
        m_advisory.cancelGeneration();
    }
}

void SessionControl::keepCallNow()
{
    if (!m_model.isPanicked())
        m_minutes.keepEndedCall(m_transcription.getFullTranscriptWithSpeakers());
}
