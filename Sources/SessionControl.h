#pragma once

#include "MeetingMinutes.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class AdvisoryManager;
class AppModel;
class AudioCaptureManager;
class DatabaseManager;
class TranscriptionManager;

// The session switches: Start/Stop Listening (stopping keeps the call in the
// history and writes its minutes), Start/Stop Transcribing, the automatic
// start at launch and its retry, the panic hide, the minutes hot key, the
// resume after a sign-in and the end of a call when the app quits. Capture
// starts and stops never overlap: one flag drops a second request while one
// runs. The minutes of a stop are written outside it, so the next call can
// start meanwhile. Every start re-reads the panic state after capture came
// up, so a panic always wins. A start that found no audio server running is
// made again as soon as one answers. Main thread only.
class SessionControl : public QObject
{
    Q_OBJECT

public:
    SessionControl(AppModel &model, AudioCaptureManager &audio, TranscriptionManager &transcription,
                   AdvisoryManager &advisory, DatabaseManager &database, QObject *parent = nullptr);

    // Hides the app's windows on a panic, the settings window and every
    // dialog among them (they are kept, not closed).
    void setHideWindows(std::function<void()> hide) { m_hideWindows = std::move(hide); }

    QCoro::Task<void> toggleAudioCapture();
    QCoro::Task<void> toggleTranscription();
    // The automatic start: capture, then transcription, unless panicked, running
    // or another start or stop is under way. Transcription that needs the
    // account waits for a sign-in (as with Start Listening). Announced
    // failures write the start-up message into the advice text.
    QCoro::Task<void> startCaptureIfNeeded(bool announceErrors);
    // Retries an automatic start that failed; a stop by the user sticks.
    QCoro::Task<void> retryFailedAutomaticStart();
    QCoro::Task<void> panicHide();
    // The minutes hot key: shows the overlay expanded, streams the minutes of
    // the transcript so far and keeps them. Capture keeps running.
    QCoro::Task<void> generateMeetingSummary();
    // After a sign-in: clears the transcription error and resumes transcription
    // when capture runs, unless the user stopped it or the state is panicked.
    void handleSignInCompleted();
    // The account changed without a sign-in of the user's (the stored
    // session, which the keyring hands over after listening may have
    // started): once signed in, transcription starts as a sign-in starts it.
    void handleAccountChanged();
    // After a sign-out: stops transcription that needs the account (the call's
    // audio no longer goes out under it); capture and the transcript stay, and
    // the next sign-in resumes it.
    void handleSignedOut();

    // Quitting: a call still going ends as Stop Listening ends it (into the
    // history at once, then its minutes are asked for). Minutes still being
    // written get until `minutesBound` to arrive; those that have not by then
    // are cancelled, and their call's record keeps its transcript alone.
    QCoro::Task<void> endForQuit(std::chrono::milliseconds minutesBound);
    // The last resort as the app goes: a call still going is kept at once,
    // without minutes. Nothing after a panic, which wiped the call, nor with
    // the history switched off.
    void keepCallNow();

    // Keeps the results of every minutes stream (also the overlay's).
    MeetingMinutes &minutes() { return m_minutes; }

    bool isMutatingCapture() const { return m_isMutatingCapture; }
    bool automaticStartFailed() const { return m_automaticStartFailed; }

    // `serverMissing`: the start failed because no audio server answered.
    static QString startupFailureText(const QString &description, bool serverMissing = false);
    static QString noTranscriptText();

Q_SIGNALS:
    void isMutatingCaptureChanged(bool mutating);

private:
    class MutationGuard;

    void handleAudioServerArrival();
    // Streams the minutes of the transcript into the advice text and keeps them.
    QCoro::Task<void> streamMinutes(const QString &transcript);
    bool transcriptionNeedsAccount() const;
    bool transcriptionConfigured() const;
    void setMutating(bool mutating);

    AppModel &m_model;
    AudioCaptureManager &m_audio;
    TranscriptionManager &m_transcription;
    AdvisoryManager &m_advisory;
    MeetingMinutes m_minutes;
    std::function<void()> m_hideWindows;

    bool m_isMutatingCapture = false;
    bool m_automaticStartFailed = false;
    bool m_userStoppedTranscription = false;
    // A start failed for want of an audio server; the server's arrival makes it again.
    bool m_startWaitsForServer = false;
};
