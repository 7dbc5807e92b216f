#include "ShellMenuBuilder.h"

#include "AppModel.h"
#include "AudioCaptureManager.h"
#include "DisplaySession.h"
#include "HotkeyReach.h"
#include "HotkeyTable.h"
#include "KeyboardLayout.h"
#include "MenuText.h"
#include "PortalScreenGrabber.h"
#include "SessionControl.h"
#include "TranscriptionManager.h"
#include "Updater.h"

#include <QActionGroup>
#include <QMenu>
#include <QPointer>

namespace {

// The key a menu item shows: as the layout types it, and only where a press
// in the app runs it.
QKeySequence shownKey(HotkeyAction action)
{
    if (const HotkeyReach *reach = HotkeyReach::shared())
        return reach->menuShortcut(action);
    return HotkeyTable::forAction(action).shortcut();
}

// Shows the hot key's key on the item, and again whenever the layout or
// where the key works changes, also while the menu is open.
void showKey(QAction *item, HotkeyAction action)
{
    item->setShortcut(shownKey(action));
    const auto refresh = [item, action] { item->setShortcut(shownKey(action)); };
    if (HotkeyReach *reach = HotkeyReach::shared())
        QObject::connect(reach, &HotkeyReach::changed, item, refresh);
    else if (KeyboardLayout *layout = KeyboardLayout::current())
        QObject::connect(layout, &KeyboardLayout::changed, item, refresh);
}

} // namespace

ShellMenuBuilder::ShellMenuBuilder(AppModel &model, SessionControl &session, AudioCaptureManager &audio,
                                   TranscriptionManager &transcription, Updater &updater, Commands commands)
    : m_model(model)
    , m_session(session)
    , m_audio(audio)
    , m_transcription(transcription)
    , m_updater(updater)
    , m_commands(std::move(commands))
{
}

void ShellMenuBuilder::populate(QMenu &menu)
{
    QPointer<AppModel> model(&m_model);
    QPointer<SessionControl> session(&m_session);

    QAction *toggle = menu.addAction(QStringLiteral("Toggle Overlay"), [model] {
        if (model)
            model->setIsOverlayVisible(!model->isOverlayVisible());
    });
    showKey(toggle, HotkeyAction::ToggleOverlay);
    QAction *panic = menu.addAction(QStringLiteral("Panic Hide"), [session] {
        if (session)
            session->panicHide();
    });
    showKey(panic, HotkeyAction::Panic);
    QAction *clickThrough = menu.addAction(QStringLiteral("Click-Through Overlay"), [model](bool on) {
        if (model)
            model->setIsClickThrough(on);
    });
    clickThrough->setCheckable(true);
    clickThrough->setChecked(m_model.isClickThrough());
    showKey(clickThrough, HotkeyAction::ClickThrough);
    menu.addSeparator();

    QMenu *presets = menu.addMenu(QStringLiteral("Preset"));
    auto *presetGroup = new QActionGroup(presets);
    const QString currentPreset = m_model.currentPreset().id;
    for (const CoachingPreset &preset : CoachingPreset::builtins()) {
        QAction *entry = presets->addAction(MenuText::literal(preset.name), [model, id = preset.id] {
            if (model)
                model->setCurrentPreset(CoachingPreset::resolved(id).value_or(CoachingPreset::general()));
        });
        entry->setCheckable(true);
        entry->setChecked(preset.id == currentPreset);
        presetGroup->addAction(entry);
    }

    QMenu *detail = menu.addMenu(QStringLiteral("Detail"));
    auto *detailGroup = new QActionGroup(detail);
    for (DepthLevel level : allDepthLevels()) {
        QAction *entry = detail->addAction(MenuText::literal(m_model.currentPreset().label(level).full), [model, level] {
            if (model)
                model->setCurrentDepth(level);
        });
        entry->setCheckable(true);
        entry->setChecked(level == m_model.currentDepth());
        detailGroup->addAction(entry);
    }

    QAction *autoDepth = menu.addAction(QStringLiteral("Auto-Detect Depth"), [model](bool on) {
        if (model)
            model->setIsAutoDepthEnabled(on);
    });
    autoDepth->setCheckable(true);
    autoDepth->setChecked(m_model.isAutoDepthEnabled());
    // On Wayland each look hides every window of the app for a moment: the
    // entry says so, and turning it on says so again where the answers show.
    const bool hidesWindows = DisplaySession::isWaylandSession();
    QAction *screen = menu.addAction(QStringLiteral("Continuous Screen Insights"), [model, hidesWindows](bool on) {
        if (!model)
            return;
        model->setIsContinuousScreenEnabled(on);
        if (on && hidesWindows)
            model->showAdvisoryNotice(PortalScreenGrabber::continuousInsightsHideText(), AdvisoryNotice::result);
    });
    screen->setCheckable(true);
    screen->setChecked(m_model.isContinuousScreenEnabled());
    if (hidesWindows) {
        screen->setToolTip(PortalScreenGrabber::continuousInsightsHideText());
        menu.setToolTipsVisible(true);
    }
    menu.addSeparator();

    menu.addAction(m_audio.isCapturing() ? QStringLiteral("Stop Listening") : QStringLiteral("Start Listening"),
                   [session] {
                       if (session)
                           session->toggleAudioCapture();
                   });
    menu.addAction(m_transcription.isTranscribing() ? QStringLiteral("Stop Transcribing")
                                                    : QStringLiteral("Start Transcribing"),
                   [session] {
                       if (session)
                           session->toggleTranscription();
                   });
    menu.addSeparator();

    Updater *updater = &m_updater;
    menu.addAction(QStringLiteral("Check for Updates..."), [updater] { updater->checkForUpdates(); });
    QAction *settings = menu.addAction(QStringLiteral("Settings..."), [open = m_commands.openSettings] {
        if (open)
            open();
    });
    settings->setShortcut(HotkeyTable::settingsShortcut());
    menu.addAction(QStringLiteral("Add Knowledge Document…"), [add = m_commands.addKnowledgeDocument] {
        if (add)
            add();
    });
    // Named for what it does: Linux has no permission that a restart would apply.
    menu.addAction(QStringLiteral("Relaunch Kelvrin"), [relaunch = m_commands.relaunch] {
        if (relaunch)
            relaunch();
    });
    QAction *quit = menu.addAction(QStringLiteral("Quit"), [quit = m_commands.quit] {
        if (quit)
            quit();
    });
    quit->setShortcut(HotkeyTable::quitShortcut());
}
