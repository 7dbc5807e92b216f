#pragma once

#include "AudioInputDevices.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class AdvisoryManager;
class AppModel;
class AudioCaptureManager;
class OverlaySettings;
class TranscriptionManager;

// Everything the settings page shows and does, free of widgets: the account
// and status rows, the microphone picker and test, the saved-history switch,
// the history sheet flag and the capture-exclusion section. The page binds to
// it and redraws on changed(). Main thread only.
class SettingsModel : public QObject
{
    Q_OBJECT

public:
    // What the microphone test row shows.
    enum class MicTestRow {
        TestButton,       // "Test Microphone"
        StopButton,       // "Stop Test"
        ListeningCaption, // capture runs for listening, not for the test
    };

    struct DeviceChoice
    {
        QString title;
        QString uid; // empty for the default input
    };

    SettingsModel(AppModel &model, AudioCaptureManager &audio, TranscriptionManager &transcription,
                  AdvisoryManager &advisory, OverlaySettings &settings, bool captureExclusionSupported,
                  QObject *parent = nullptr);
    ~SettingsModel() override;

    // Account.
    bool isSignedIn() const;
    void signOut();
    QString credentialWarning() const;
    QString keychainError() const;

    // Status.
    bool isTranscriptionActive() const;
    QString transcriptionStatusText() const;
    bool isAdvisoryReady() const;
    QString advisoryStatusText() const;

    // Microphone: "System Default" first, naming the server's default input
    // ("System Default (Built-in Microphone)"), then each input in the
    // server's order, then the stored choice when it is gone ("… (not
    // connected)"). The list follows the server's device news.
    QList<DeviceChoice> deviceChoices() const;
    // The stored choice; it may name an input that is gone.
    QString selectedDeviceUID() const;
    void selectDevice(const QString &uid);
    // Reads the inputs again (the section came on screen, "Refresh", or the
    // server told of a change).
    void refreshDevices();
    // Which input records in place of the chosen one, and why; empty while
    // the chosen one (or the default, when chosen) is what records.
    QString microphoneNote() const;
    float micLevel() const;

    MicTestRow micTestRow() const;
    QString micTestButtonTitle() const;
    bool micTestStartedHere() const;
    bool isMicTestStarting() const;
    // Starts the test, or stops the capture the test started.
    QCoro::Task<void> toggleMicTest();
    // The window closed or was hidden: ends the test's capture, now or as soon
    // as a pending start brings it up. Never stops capture the test did not
    // start, nor the test's capture once transcription uses it.
    void stopMicTestIfNeeded();

    // Transcription mode: the one offered mode and its caption.
    QString asrMode() const;
    void setAsrMode(const QString &mode);

    // Saved history.
    bool transcriptRetentionEnabled() const;
    void setTranscriptRetentionEnabled(bool enabled);
    QString retentionCaption() const;
    bool showingMeetingHistory() const { return m_showingMeetingHistory; }
    void setShowingMeetingHistory(bool show);

    // Capture exclusion: the radio group only where windows can be excluded;
    // otherwise the note, and the stored choice stays as it is.
    bool offersStealthChoice() const { return m_captureExclusionSupported; }
    // 1 for "Always hidden from capture", 0 for any other stored value.
    int stealthChoice() const;
    void chooseStealth(int choice);

    static QString signedInText();
    static QString micTestListeningText();
    static QString micHintText();
    static QString realtimeOptionText();
    static QString transcriptionCaption();
    static QString retentionOnCaption();
    static QString retentionOffCaption();
    static QString stealthNoteText();
    static QString stealthCaption();

Q_SIGNALS:
    void changed();
    // Apart from changed(): the level moves up to 33 times a second and only the meter follows it.
    void micLevelChanged(float level);
    void showingMeetingHistoryChanged(bool showing);

private:
    struct MicTest;

    void applyAsrMode();
    void captureChanged(bool capturing);
    void transcriptionChanged();

    AppModel &m_model;
    AudioCaptureManager &m_audio;
    TranscriptionManager &m_transcription;
    AdvisoryManager &m_advisory;
    OverlaySettings &m_settings;
    bool m_captureExclusionSupported;
    QList<AudioInputDevices::Device> m_devices;
    // The server's default input by name, and the names of the inputs seen
    // so far (a gone choice is named by them).
    QString m_defaultDevice;
    QHash<QString, QString> m_seenNames;
    bool m_showingMeetingHistory = false;
    // Shared with a running start, which may finish after this model is gone.
    std::shared_ptr<MicTest> m_micTest;
};
