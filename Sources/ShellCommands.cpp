#include "ShellCommands.h"

#include "AppModel.h"
#include "AudioCaptureManager.h"
#include "CaptureExclusion.h"
#include "FileDialogFolders.h"
#include "SettingsWindow.h"
#include "TranscriptionManager.h"
#include "WindowCurtain.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

ShellCommands::ShellCommands(AppModel &model, AudioCaptureManager &audio, TranscriptionManager &transcription,
                             KnowledgeService &knowledge, CaptureExclusion &exclusion, UserDefaults &defaults,
                             QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_audio(audio)
    , m_transcription(transcription)
    , m_exclusion(exclusion)
    , m_defaults(defaults)
    , m_knowledgeImport(knowledge)
{
    // Only an addition shows as done; a refusal shows as the failure it is.
    connect(&m_knowledgeImport, &KnowledgeImport::finished, this, [this](const QString &message, bool added) {
        m_model.showAdvisoryNotice(message, added ? AdvisoryNotice::result : AdvisoryNotice::failure);
    });
}

ShellCommands::~ShellCommands()
{
    delete m_settings;
    delete m_fileDialog;
    delete m_relaunchAlert;
}

namespace {

// Set on a dialog once it has opened: until then it waits for its turn.
constexpr char openedProperty[] = "kelvrinOpened";

} // namespace

void ShellCommands::whenFree(QWidget *window, std::function<void()> show)
{
    if (m_gate)
        m_gate(window, std::move(show));
    else
        show();
}

void ShellCommands::present(QWidget *window)
{
    whenFree(window, [this, window = QPointer<QWidget>(window)] {
        if (!window)
            return;
        window->winId();
        m_exclusion.exclude(window->windowHandle());
        window->show();
        window->raise();
        window->activateWindow();
        m_exclusion.exclude(window->windowHandle());
    });
}

void ShellCommands::openSettings()
{
    if (!m_settings) {
        m_settings = new SettingsWindow(m_settingsPageFactory ? m_settingsPageFactory() : nullptr);
        connect(m_settings, &SettingsWindow::addKnowledgeRequested, this, &ShellCommands::addKnowledgeDocument);
    }
    present(m_settings);
}

void ShellCommands::hideSettingsWindow()
{
    if (m_settings)
        m_settings->hide();
}

void ShellCommands::addKnowledgeDocument()
{
    if (m_fileDialog) {
        // Opened before (a panic hides it, kept): brought up again. Not
        // yet: asked for again, it opens now if nothing blocks it any more
        // (the window it waited for was hidden by a panic, say).
        if (m_fileDialog->property(openedProperty).toBool())
            present(m_fileDialog);
        else
            openWhenFree(m_fileDialog);
        return;
    }
    m_fileDialog = new QFileDialog(nullptr, QStringLiteral("Add Knowledge Document"));
    m_fileDialog->setAttribute(Qt::WA_DeleteOnClose);
    m_fileDialog->setFileMode(QFileDialog::ExistingFile);
    FileDialogFolders::prepare(m_fileDialog, FileDialogFolders::Purpose::Open);
    connect(m_fileDialog, &QFileDialog::fileSelected, this, &ShellCommands::importKnowledgeFile);
    m_fileDialog->winId();
    m_exclusion.exclude(m_fileDialog->windowHandle());
    openWhenFree(m_fileDialog);
}

void ShellCommands::importKnowledgeFile(const QString &path)
{
    if (path.isEmpty())
        return;
    m_knowledgeImport.importFile(path);
}

void ShellCommands::confirmAndRelaunch()
{
    if (!m_audio.isCapturing() && m_transcription.transcriptLines().join(QLatin1Char('\n')).isEmpty()) {
        relaunch();
        return;
    }
    if (m_relaunchAlert) {
        if (m_relaunchAlert->property(openedProperty).toBool())
            present(m_relaunchAlert);
        else
            openWhenFree(m_relaunchAlert);
        return;
    }
    m_relaunchAlert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Kelvrin"),
                                      QStringLiteral("Relaunch Kelvrin now?"));
    m_relaunchAlert->setAttribute(Qt::WA_DeleteOnClose);
    WindowCurtain::prepare(m_relaunchAlert);
    m_relaunchAlert->setInformativeText(
        QStringLiteral("You're in a live session. Relaunching discards the current call's transcript and coaching. "
                       "Generate meeting minutes first if you want to keep them."));
    m_relaunchAlert->setTextFormat(Qt::PlainText);
    QPushButton *confirm = m_relaunchAlert->addButton(QStringLiteral("Relaunch"), QMessageBox::DestructiveRole);
    QPushButton *cancel = m_relaunchAlert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Relaunching discards the call: Return and the first focus keep it.
    m_relaunchAlert->setDefaultButton(cancel);
    m_relaunchAlert->setEscapeButton(cancel);
    connect(m_relaunchAlert, &QMessageBox::buttonClicked, this, [this, confirm](QAbstractButton *button) {
        if (button == confirm)
            relaunch();
    });
    m_relaunchAlert->winId();
    m_exclusion.exclude(m_relaunchAlert->windowHandle());
    openWhenFree(m_relaunchAlert);
}

void ShellCommands::openWhenFree(QDialog *dialog)
{
    whenFree(dialog, [dialog = QPointer<QDialog>(dialog)] {
        if (!dialog)
            return;
        dialog->setProperty(openedProperty, true);
        dialog->open();
    });
}

void ShellCommands::relaunch()
{
    if (!AppRelaunch::hardRelaunch(m_exec))
        Q_EMIT relaunchFailed();
}
