#include "StatusBadge.h"

#include "AdvisoryManager.h"
#include "AudioCaptureManager.h"
#include "AudioWaveform.h"
#include "OverlayStyle.h"
#include "TranscriptionManager.h"
#include "WaveformBars.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace {

class Dot : public QWidget
{
public:
    using QWidget::QWidget;
    QColor color;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(0, 0, 6, 6));
    }
};

} // namespace

StatusBadge::StatusBadge(AudioCaptureManager &audio, TranscriptionManager &transcription, AdvisoryManager &advisory,
                         bool showsWaveform, QWidget *parent)
    : QWidget(parent)
    , m_audio(audio)
    , m_transcription(transcription)
    , m_advisory(advisory)
    , m_showsWaveform(showsWaveform)
{
    setObjectName(QStringLiteral("statusBadge"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    m_dot = new Dot(this);
    m_dot->setFixedSize(6, 6);
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_label = OverlayStyle::plainLabel(QString(), 11, OverlayStyle::white(0.5), QFont::DemiBold, this);
    m_label->setObjectName(QStringLiteral("statusLabel"));
    // As wide as the widest word: the word changes all through a call, and the
    // header's look must not change with it, or its buttons would jump.
    int widest = 0;
    for (const SessionStatus status : {SessionStatus::idle, SessionStatus::listening, SessionStatus::transcribing,
                                       SessionStatus::silent, SessionStatus::thinking, SessionStatus::audioServerLost})
        widest = std::max(widest, m_label->fontMetrics().horizontalAdvance(sessionStatusLabel(status)));
    m_label->setMinimumWidth(widest);
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    m_waveform = new AudioWaveform(this);
    row->addWidget(m_waveform, 0, Qt::AlignVCenter);

    // Sound heard within as long as the transcript counts as active.
    m_soundFades = new QTimer(this);
    m_soundFades->setSingleShot(true);
    m_soundFades->setInterval(3000);
    connect(m_soundFades, &QTimer::timeout, this, [this] {
        m_hearsSound = false;
        refresh();
    });

    connect(&m_advisory, &AdvisoryManager::isGeneratingChanged, this, &StatusBadge::refresh);
    connect(&m_audio, &AudioCaptureManager::isCapturingChanged, this, &StatusBadge::refresh);
    connect(&m_audio, &AudioCaptureManager::isAwaitingServerChanged, this, &StatusBadge::refresh);
    connect(&m_transcription, &TranscriptionManager::isTranscribingChanged, this, &StatusBadge::refresh);
    connect(&m_transcription, &TranscriptionManager::isTranscriptActiveChanged, this, &StatusBadge::refresh);
    connect(&m_audio, &AudioCaptureManager::micAudioLevelChanged, this, &StatusBadge::refreshLevel);
    connect(&m_audio, &AudioCaptureManager::systemAudioLevelChanged, this, &StatusBadge::refreshLevel);
    refresh();
}

QString StatusBadge::helpText() const
{
    return sessionStatusHelp(m_status, m_audio.isCapturing());
}

void StatusBadge::setShowsLabel(bool shows)
{
    if (shows == m_showsLabel)
        return;
    m_showsLabel = shows;
    m_label->setVisible(shows);
    updateGeometry();
}

void StatusBadge::refresh()
{
    if (!m_audio.isCapturing() || m_audio.isAwaitingServer()) {
        m_hearsSound = false;
        m_soundFades->stop();
    }
    SessionSignals inputs;
    inputs.isGenerating = m_advisory.isGenerating();
    inputs.isCapturing = m_audio.isCapturing();
    inputs.isAwaitingAudioServer = m_audio.isAwaitingServer();
    inputs.isTranscribing = m_transcription.isTranscribing();
    inputs.isTranscriptActive = m_transcription.isTranscriptActive();
    inputs.isHearingSound = m_hearsSound;
    m_status = sessionStatus(inputs);
    static_cast<Dot *>(m_dot)->color = sessionStatusColor(m_status);
    m_dot->update();
    m_label->setText(sessionStatusLabel(m_status));
    setAccessibleName(m_label->text());
    setToolTip(helpText());
    m_waveform->setVisible(m_showsWaveform && m_audio.isCapturing());
    refreshLevel();
    Q_EMIT contentChanged();
}

void StatusBadge::refreshLevel()
{
    // Levels change many times a second: only a shown waveform follows them,
    // and the word, whose "Silent" says the waveform lies flat.
    if (!m_waveform->isVisibleTo(this))
        return;
    const float level = std::max(m_audio.systemAudioLevel(), m_audio.micAudioLevel());
    m_waveform->setLevel(level);
    if (!WaveformBars::showsSound(level) || !m_audio.isCapturing() || m_audio.isAwaitingServer())
        return;
    m_soundFades->start();
    if (!m_hearsSound) {
        m_hearsSound = true;
        refresh();
    }
}
