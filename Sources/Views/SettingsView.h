#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class AdvisoryManager;
class AppModel;
class AudioCaptureManager;
class MicLevelMeter;
class OverlaySettings;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class SettingsModel;
class SignInCardView;
class TranscriptionManager;
class QVBoxLayout;

// The settings page: account, status, microphone (picker, level meter and
// test), transcription mode, saved history, privacy and the screen-sharing
// section. It only binds to its SettingsModel. Hidden or closed with its
// window, it ends a microphone test it started.
class SettingsView : public QWidget
{
    Q_OBJECT

public:
    using SheetFactory = std::function<QWidget *()>;

    SettingsView(AppModel &model, AudioCaptureManager &audio, TranscriptionManager &transcription,
                 AdvisoryManager &advisory, OverlaySettings &settings, bool captureExclusionSupported,
                 QWidget *parent = nullptr);
    ~SettingsView() override;

    SettingsModel &model() const { return *m_model; }
    // Builds the saved-history browser that "Manage Saved History…" opens.
    void setMeetingHistoryFactory(SheetFactory factory) { m_historyFactory = std::move(factory); }
    // A section the app adds after the page's own ones (the hot keys).
    void addSection(QWidget *section);
    QWidget *historySheet() const { return m_historySheet; }
    // The control the page opens on: the sign-in card's address while the
    // user is signed out, else the microphone list (never "Sign out").
    QWidget *firstControl() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildAccountSection();
    QWidget *buildStatusSection();
    QWidget *buildMicrophoneSection();
    QWidget *buildTranscriptionSection();
    QWidget *buildHistorySection();
    QWidget *buildPrivacySection();
    QWidget *buildStealthSection();
    void sync();
    void syncAccount();
    void fitSignInCard();
    void keepSignInCardFirstInTabOrder(QWidget *holder);
    void syncDevices();
    void syncHistorySheet(bool wanted);

    SettingsModel *m_model;
    SheetFactory m_historyFactory;
    QPointer<QWidget> m_historySheet;

    QVBoxLayout *m_accountLayout = nullptr;
    QPointer<SignInCardView> m_signInCard;
    QWidget *m_signedInRow = nullptr;
    QWidget *m_credentialRow = nullptr;
    QLabel *m_credentialWarning = nullptr;

    QLabel *m_transcriptionDot = nullptr;
    QLabel *m_transcriptionStatus = nullptr;
    QLabel *m_advisoryDot = nullptr;
    QLabel *m_advisoryStatus = nullptr;

    QComboBox *m_devicePicker = nullptr;
    QLabel *m_micNote = nullptr;
    MicLevelMeter *m_meter = nullptr;
    QPushButton *m_micTestButton = nullptr;
    QLabel *m_micListening = nullptr;

    QAbstractButton *m_realtime = nullptr;
    QCheckBox *m_retention = nullptr;
    QLabel *m_retentionCaption = nullptr;

    QButtonGroup *m_stealthGroup = nullptr;

    QWidget *m_keychainRow = nullptr;
    QLabel *m_keychainError = nullptr;
};
