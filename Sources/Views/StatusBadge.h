#pragma once

#include "SessionStatus.h"

#include <QWidget>

class AdvisoryManager;
class AudioCaptureManager;
class AudioWaveform;
class QLabel;
class QTimer;
class TranscriptionManager;

// The session badge: a coloured dot, the session's state in one word and,
// while capturing, the live waveform of the louder channel.
class StatusBadge : public QWidget
{
    Q_OBJECT

public:
    StatusBadge(AudioCaptureManager &audio, TranscriptionManager &transcription, AdvisoryManager &advisory,
                bool showsWaveform, QWidget *parent = nullptr);

    SessionStatus status() const { return m_status; }
    QString helpText() const;
    // A host short of room may drop the state word; the dot's colour and the
    // tooltip still tell the state.
    void setShowsLabel(bool shows);

Q_SIGNALS:
    // The word or the waveform changed, so the width the badge needs may have too.
    void contentChanged();

private:
    void refresh();
    void refreshLevel();

    AudioCaptureManager &m_audio;
    TranscriptionManager &m_transcription;
    AdvisoryManager &m_advisory;
    bool m_showsWaveform;
    bool m_showsLabel = true;
    SessionStatus m_status = SessionStatus::idle;
    // A level showed sound within the last 3 s; the timer ends that.
    bool m_hearsSound = false;
    QTimer *m_soundFades;
    QWidget *m_dot;
    QLabel *m_label;
    AudioWaveform *m_waveform;
};
