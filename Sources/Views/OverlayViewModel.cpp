#include "OverlayViewModel.h"

#include "AdvisoryRender.h"
#include "AppModel.h"
#include "OverlaySettings.h"
#include "TranscriptionManager.h"

#include <QClipboard>
#include <QGuiApplication>

OverlayViewModel::OverlayViewModel(AppModel &model, TranscriptionManager &transcription, OverlaySettings &settings,
                                   std::shared_ptr<ViewClock> clock, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_transcription(transcription)
    , m_settings(settings)
    , m_clock(std::move(clock))
    , m_clipboardWriter([](const QString &text) {
        if (auto *clipboard = QGuiApplication::clipboard())
            clipboard->setText(text, QClipboard::Clipboard);
    })
{
    // The reactions never run for the initial values.
    m_hadSpeakers = !m_transcription.speakerRegistry().clusters().isEmpty();
    m_wasStreaming = m_model.isStreamingTokens();
    connect(&m_transcription.speakerRegistry(), &SpeakerRegistry::clustersChanged, this,
            &OverlayViewModel::speakerClustersChanged);
    connect(&m_model, &AppModel::advisoryTextChanged, this, &OverlayViewModel::advisoryTextChanged);
    connect(&m_model, &AppModel::isStreamingTokensChanged, this, &OverlayViewModel::streamingChanged);
    connect(&m_model, &AppModel::panicTokenChanged, this, &OverlayViewModel::panicTokenChanged);
}

void OverlayViewModel::setInputText(const QString &text)
{
    if (text == m_inputText)
        return;
    m_inputText = text;
    Q_EMIT inputTextChanged();
}

void OverlayViewModel::setFlag(bool &flag, bool value, void (OverlayViewModel::*changed)())
{
    if (flag == value)
        return;
    flag = value;
    Q_EMIT(this->*changed)();
}

void OverlayViewModel::setShowJDImport(bool show)
{
    setFlag(m_showJDImport, show, &OverlayViewModel::sheetsChanged);
}

void OverlayViewModel::setShowMeetingHistory(bool show)
{
    setFlag(m_showMeetingHistory, show, &OverlayViewModel::sheetsChanged);
}

void OverlayViewModel::setShowOnboarding(bool show)
{
    setFlag(m_showOnboarding, show, &OverlayViewModel::sheetsChanged);
}

void OverlayViewModel::setShowErrorDetails(bool show)
{
    setFlag(m_showErrorDetails, show, &OverlayViewModel::showErrorDetailsChanged);
}

void OverlayViewModel::setShowSpeakerNaming(bool show)
{
    setFlag(m_showSpeakerNaming, show, &OverlayViewModel::showSpeakerNamingChanged);
}

void OverlayViewModel::setShowCopiedToast(bool show)
{
    setFlag(m_showCopiedToast, show, &OverlayViewModel::showCopiedToastChanged);
}

std::optional<QString> OverlayViewModel::currentSettledHeadline() const
{
    if (m_settledGenerationID && *m_settledGenerationID == m_model.advisoryGenerationID() && m_settledHeadline)
        return m_settledHeadline;
    return std::nullopt;
}

void OverlayViewModel::contentShown()
{
    if (!m_settings.didCompleteOnboarding())
        setShowOnboarding(true);
}

void OverlayViewModel::contentHidden()
{
    // Nothing would hide the toast any more: it goes with its task, so the
    // content does not come back showing a stale "Copied!".
    if (m_toastTask)
        m_toastTask->cancel();
    setShowCopiedToast(false);
}

void OverlayViewModel::finishOnboarding()
{
    m_settings.setDidCompleteOnboarding(true);
    setShowOnboarding(false);
}

void OverlayViewModel::copyAdvice()
{
    copyToClipboard(AdvisoryRender::copyText(m_model.advisoryText(), m_model.lastAdvisoryMode()));
}

void OverlayViewModel::copyToClipboard(const QString &text)
{
    if (m_clipboardWriter)
        m_clipboardWriter(text);
    if (m_toastTask)
        m_toastTask->cancel();
    setShowCopiedToast(true);
    m_toastTask = m_clock->callAfter(toastDuration, this, [this] { setShowCopiedToast(false); });
}

void OverlayViewModel::speakerClustersChanged()
{
    const bool hasSpeakers = !m_transcription.speakerRegistry().clusters().isEmpty();
    const bool becameEmpty = m_hadSpeakers && !hasSpeakers;
    m_hadSpeakers = hasSpeakers;
    if (becameEmpty)
        setShowSpeakerNaming(false);
}

void OverlayViewModel::setSettled(std::optional<QString> headline, std::optional<QUuid> generation)
{
    if (headline == m_settledHeadline && generation == m_settledGenerationID)
        return;
    m_settledHeadline = std::move(headline);
    m_settledGenerationID = generation;
    Q_EMIT settledHeadlineChanged();
}

void OverlayViewModel::advisoryTextChanged()
{
    const QUuid generation = m_model.advisoryGenerationID();
    if (!m_settledGenerationID || *m_settledGenerationID != generation)
        setSettled(std::nullopt, std::nullopt);
    const std::optional<AdvisoryMode> mode = m_model.lastAdvisoryMode();
    if (!m_model.isStreamingTokens() || (mode && *mode != AdvisoryMode::whatShouldISay))
        return;
    if (m_settledHeadline)
        return;
    if (std::optional<QString> prefix = AdvisoryRender::settledHeadlinePrefix(m_model.advisoryText()))
        setSettled(std::move(prefix), generation);
}

void OverlayViewModel::streamingChanged()
{
    const bool streaming = m_model.isStreamingTokens();
    const bool ended = m_wasStreaming && !streaming;
    m_wasStreaming = streaming;
    if (ended)
        setSettled(std::nullopt, std::nullopt);
}

void OverlayViewModel::panicTokenChanged()
{
    setInputText(QString());
    setShowErrorDetails(false);
    setShowJDImport(false);
    setShowMeetingHistory(false);
    setShowOnboarding(false);
    setShowSpeakerNaming(false);
}
