#pragma once

#include "AppRelaunch.h"
#include "KnowledgeImport.h"
#include "SettingsWindow.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <functional>

class AppModel;
class AudioCaptureManager;
class CaptureExclusion;
class KnowledgeService;
class QWidget;
class TranscriptionManager;
class UserDefaults;

// The menu's window commands: the settings window, the knowledge import and
// the relaunch. Dialogs open without a nested event loop and report through
// their signals; every window is excluded from capture before it shows.
// Main thread only.
class ShellCommands : public QObject
{
    Q_OBJECT

public:
    ShellCommands(AppModel &model, AudioCaptureManager &audio, TranscriptionManager &transcription,
                  KnowledgeService &knowledge, CaptureExclusion &exclusion, UserDefaults &defaults,
                  QObject *parent = nullptr);
    ~ShellCommands() override;

    void openSettings();
    void addKnowledgeDocument();
    // Relaunches at once when no call runs; otherwise asks first.
    void confirmAndRelaunch();
    // Hidden by the panic hide (kept, not closed).
    void hideSettingsWindow();

    // Builds the settings page when the window is first opened; without one the
    // window holds only the knowledge import.
    void setSettingsPageFactory(std::function<QWidget *()> factory) { m_settingsPageFactory = std::move(factory); }

    // Decides when a window asked for comes up: `show` brings up `window`,
    // now or later (while a modal chooser or question is open, once it
    // closes). Without one, windows come up at once.
    using WindowGate = std::function<void(QWidget *window, std::function<void()> show)>;
    void setWindowGate(WindowGate gate) { m_gate = std::move(gate); }

    // Tests replace the exec of the relaunch.
    void setExec(AppRelaunch::Exec exec) { m_exec = std::move(exec); }

    SettingsWindow *settingsWindow() const { return m_settings; }
    QFileDialog *fileDialog() const { return m_fileDialog; }
    QMessageBox *relaunchAlert() const { return m_relaunchAlert; }

    // Imports the file; the outcome shows in the advice text when its read ends.
    void importKnowledgeFile(const QString &path);
    KnowledgeImport &knowledgeImport() { return m_knowledgeImport; }

Q_SIGNALS:
    void relaunchFailed();

private:
    void present(QWidget *window);
    void whenFree(QWidget *window, std::function<void()> show);
    void relaunch();
    // Opens the dialog now, or once no other modal window blocks it.
    void openWhenFree(QDialog *dialog);

    AppModel &m_model;
    AudioCaptureManager &m_audio;
    TranscriptionManager &m_transcription;
    CaptureExclusion &m_exclusion;
    UserDefaults &m_defaults;
    AppRelaunch::Exec m_exec;
    std::function<QWidget *()> m_settingsPageFactory;
    WindowGate m_gate;
    KnowledgeImport m_knowledgeImport;
    QPointer<SettingsWindow> m_settings;
    QPointer<QFileDialog> m_fileDialog;
    QPointer<QMessageBox> m_relaunchAlert;
};
