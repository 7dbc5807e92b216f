#include "OverlayPanelController.h"

#include "AdvisoryManager.h"
#include "AppModel.h"
#include "AudioCaptureManager.h"
#include "OverlayViewModel.h"
#include "TextTrim.h"
#include "TranscriptionManager.h"

OverlayPanelController::OverlayPanelController(OverlayViewModel &view, AudioCaptureManager &audio,
                                               AdvisoryManager &advisory, QObject *parent)
    : QObject(parent)
    , m_view(view)
    , m_model(view.model())
    , m_transcription(view.transcription())
    , m_audio(audio)
    , m_advisory(advisory)
{
    connect(&m_audio, &AudioCaptureManager::captureErrorChanged, this, &OverlayPanelController::activeErrorsChanged);
    connect(&m_transcription, &TranscriptionManager::lastErrorChanged, this,
            &OverlayPanelController::activeErrorsChanged);
    connect(&m_advisory, &AdvisoryManager::lastErrorChanged, this, &OverlayPanelController::activeErrorsChanged);
    connect(&m_model, &AppModel::keychainErrorChanged, this, &OverlayPanelController::activeErrorsChanged);
    connect(&m_model, &AppModel::panicHotkeyWarningChanged, this, &OverlayPanelController::activeErrorsChanged);
    connect(&m_model, &AppModel::displayWarningChanged, this, &OverlayPanelController::activeErrorsChanged);
}

void OverlayPanelController::pressWhatShouldISay()
{
    // Monotonic: a wall-clock step back must not lock the button out.
    const std::chrono::milliseconds now = m_view.clock().now();
    const auto last = m_view.lastAdvisoryRequestTime();
    if (last && now - *last <= advisoryDebounce)
        return;
    m_view.setLastAdvisoryRequestTime(now);
    generateAdvisory(AdvisoryMode::whatShouldISay, std::nullopt);
}

void OverlayPanelController::submit()
{
    const QString question = TextTrim::spacesAndTabs(m_view.inputText());
    if (question.isEmpty() || m_advisory.isGenerating())
        return;
    m_view.setInputText(QString());
    generateAdvisory(AdvisoryMode::whatShouldISay, question);
}

void OverlayPanelController::requestFollowUp()
{
    generateAdvisory(AdvisoryMode::followUp, std::nullopt);
}

void OverlayPanelController::requestMinutes()
{
    generateAdvisory(AdvisoryMode::summary, std::nullopt);
}

void OverlayPanelController::requestAboutScreen()
{
    askAboutScreen();
}

QString OverlayPanelController::recentTranscript(int count) const
{
    const QStringList &lines = m_transcription.transcriptLines();
    return lines.mid(std::max<qsizetype>(0, lines.size() - count)).join(QLatin1Char('\n'));
}

AdvisoryContext OverlayPanelController::contextFor(AdvisoryMode mode, std::optional<QString> query,
                                                   const QString &transcript) const
{
    AdvisoryContext context(transcript, std::move(query), m_model.currentDepth(), mode, m_model.currentPreset(),
                            m_model.jobDescription(), m_model.companyIntel(), m_model.compensationIntel(),
                            m_model.resumeContent());
    return context;
}

QCoro::Task<void> OverlayPanelController::generateAdvisory(AdvisoryMode mode, std::optional<QString> query)
{
    // The answer streams into the advice area, which the transcript covers.
    m_model.setIsTranscriptPanelVisible(false);
    QPointer<OverlayPanelController> self(this);
    AdvisoryManager *advisory = &m_advisory;
    if (mode == AdvisoryMode::summary) {
        const QString transcript = m_transcription.getFullTranscriptWithSpeakers();
        const SummaryKeeper keep = m_persistSummary ? m_persistSummary(transcript) : SummaryKeeper();
        AdvisoryContext context = contextFor(mode, std::nullopt, transcript);
        co_await advisory->generateStreaming(std::move(context), AdvisoryManager::StreamTarget::advisory);
        if (keep)
            keep();
        co_return;
    }
    if (mode != AdvisoryMode::whatShouldISay)
        query.reset();
    AdvisoryContext context = contextFor(mode, std::move(query), recentTranscript(requestTranscriptLines));
    co_await advisory->generateStreaming(std::move(context), AdvisoryManager::StreamTarget::advisory);
    if (self && mode == AdvisoryMode::followUp)
        self->m_model.setFollowUpText(self->m_model.advisoryText());
}

QCoro::Task<void> OverlayPanelController::askAboutScreen()
{
    if (m_advisory.isGenerating())
        co_return;
    const QString query = TextTrim::spacesAndTabs(m_view.inputText());
    m_view.setInputText(QString());
    m_model.setIsTranscriptPanelVisible(false);
    const QString transcript = recentTranscript(screenTranscriptLines);
    std::optional<QString> sent;
    if (!query.isEmpty())
        sent = query;
    AdvisoryManager *advisory = &m_advisory;
    co_await advisory->generateAboutScreen(std::move(sent), transcript, AdvisoryManager::StreamTarget::advisory,
                                           false);
}

QStringList OverlayPanelController::activeErrors() const
{
    QStringList errors;
    const auto add = [&errors](const std::optional<QString> &text) {
        if (text)
            errors.append(*text);
    };
    add(m_audio.captureError());
    add(m_transcription.lastError());
    add(m_advisory.lastError());
    add(m_model.keychainError());
    add(m_model.panicHotkeyWarning());
    add(m_model.displayWarning());
    return errors;
}

bool OverlayPanelController::showsErrorPanel() const
{
    return m_view.showErrorDetails() && !activeErrors().isEmpty();
}

void OverlayPanelController::dismissErrors()
{
    m_audio.dismissCaptureError();
    m_transcription.setLastError(std::nullopt);
    m_advisory.dismissLastError();
    m_model.setKeychainError(std::nullopt);
    m_view.setShowErrorDetails(false);
}

void OverlayPanelController::toggleTranscript()
{
    m_model.setIsTranscriptPanelVisible(!m_model.isTranscriptPanelVisible());
}

void OverlayPanelController::collapse()
{
    m_model.setOverlayMode(OverlayMode::pill);
}

void OverlayPanelController::hideOverlay()
{
    m_model.setIsOverlayVisible(false);
}
