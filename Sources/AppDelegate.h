#pragma once

#include "HotkeyActions.h"
#include "HotkeyRegistrar.h"
#include "HotkeyTable.h"
#include "MenuBuilder.h"
#include "Updater.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class HotkeySetupModel;
class HotkeyReach;
class AccountManager;
class AppWindowHotkeys;
class KeyboardLayout;
class AdviceHotkeyActions;
class ShellCommands;
class AdvisoryManager;
class JDImportController;
class AppModel;
class AudioBackend;
class AudioCaptureManager;
class CaptureExclusion;
class DatabaseManager;
class KnowledgeService;
class MenuKeysEverywhere;
class ObservationLoop;
class OverlayStacking;
class OverlayWindow;
class QNetworkAccessManager;
class QWidget;
class SessionControl;
class OverlaySettings;
class StealthWindowGuard;
class X11ScreenColormap;
class TrayController;
class TranscriptionManager;
class WindowHold;

// The composition root. Owns every long-lived object of the app, builds them
// in order, hands each what it uses, brings the app up in a fixed launch
// order and tears everything down in reverse before the application object
// goes. The process-wide accessors (the store, the knowledge service, the
// advisory manager, the account) point at objects owned here while it lives.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // The audio server; by default a connection to the user's PulseAudio server.
        std::shared_ptr<AudioBackend> audioBackend;
        // The store's file; the default path when empty.
        QString databasePath;
        // Keeps test runs' secret-store items apart from the user's.
        QString secretKeyPrefix;
        // How long an advice stream may stay silent before it fails.
        std::optional<std::chrono::milliseconds> advisoryIdleTimeout;
        // Off when a test harness drives the app: nothing starts by itself.
        bool startsAutomatically = true;
        // Plug-ins of the shell; null ones get the shell's basic versions.
        std::unique_ptr<HotkeyRegistrar> hotkeys;
        std::unique_ptr<Updater> updater;
        // Builds the updater from the delegate's objects; wins over `updater`.
        std::function<std::unique_ptr<Updater>(AppDelegate &)> updaterFactory;
        std::function<std::unique_ptr<MenuBuilder>(AppDelegate &)> menuBuilder;
        // The overlay's content; the interim content when not given.
        std::function<QWidget *(AppDelegate &)> overlayContent;
    };

    explicit AppDelegate(Options options, QObject *parent = nullptr);
    ~AppDelegate() override;

    // The launch sequence; returns once everything is wired (capture may still be starting).
    void launch();
    // Brings the overlay to the front (a second start asked for it) with
    // click-through off, and retries an automatic start that failed.
    void showOverlayOnRequest();
    // Quits in order (the menu's Quit, its key, a termination request): every
    // window goes at once, a call still going is kept as Stop Listening keeps
    // it, its minutes and a screen picture the desktop still owes get part of
    // the quit's bound (QuitDeadline), then the event loop ends. Later
    // requests change nothing.
    void requestQuit();
    // Tears down in reverse order of creation; also run by the destructor. A
    // call still going is kept first, without minutes.
    void shutdown();
    // Does what the action's hot key does (an action sent from the command
    // line); nothing before launch().
    void runHotkeyAction(HotkeyAction action);

    AppModel &model() const { return *m_model; }
    AudioCaptureManager &audioManager() const { return *m_audio; }
    TranscriptionManager &transcriptionManager() const { return *m_transcription; }
    AdvisoryManager &advisoryManager() const { return *m_advisory; }
    DatabaseManager &database() const { return *m_database; }
    SessionControl &session() const { return *m_session; }
    CaptureExclusion &captureExclusion() const { return *m_exclusion; }
    OverlayWindow *overlayWindow() const;
    TrayController *tray() const { return m_tray.get(); }
    HotkeyRegistrar &hotkeys() const { return *m_hotkeys; }
    Updater &updater() const { return *m_updater; }
    AdviceHotkeyActions &adviceActions() const { return *m_adviceActions; }
    ShellCommands &commands() const { return *m_commands; }
    // What the welcome window and Settings say about the hot keys here, and
    // the desktop's own shortcuts they offer (made on first use).
    HotkeySetupModel &hotkeySetup();
    // Where each hot key works; every text that names a key reads it.
    HotkeyReach &hotkeyReach() const { return *m_reach; }

    // Set by the updater when a scheduled update was put off during a call.
    bool hasDeferredScheduledUpdate() const { return m_hasDeferredScheduledUpdate; }
    void setHasDeferredScheduledUpdate(bool deferred) { m_hasDeferredScheduledUpdate = deferred; }

    // The names of the launch steps, in the order they ran.
    const QStringList &launchSteps() const { return m_launchSteps; }

    // The release notifier wired to this app: a scheduled find waits while the
    // user listens, transcribes or has hidden everything, and shows once that
    // is over; any answer that arrives after a panic hide waits for the app to
    // be shown again.
    std::unique_ptr<Updater> makeFeedUpdater(QNetworkAccessManager *network);

Q_SIGNALS:
    void launched();

private:
    void setupOverlayWindow();
    void startObservationLoops();
    void applyPreset();
    void handleVisibilityChange();
    void checkDeferredUpdate();
    void configureServices();
    void registerHotkeys();
    void applyPanicHotkeyWarning();
    void applyHotkeyStatus();
    void autoStartServices();
    QCoro::Task<void> quitInOrder();
    // The process ends without quitting (the toolkit does so when the
    // display goes away): the call is kept.
    void keepCallAtExit();
    bool copyAdvisory();
    // A fresh meeting-history window (the overlay and the settings page open one each).
    QWidget *makeMeetingHistoryView();
    // The overlay's views: the panel's content for the life of the process.
    QWidget *makeOverlayView();
    void step(const QString &name);

    Options m_options;
    std::unique_ptr<X11ScreenColormap> m_colormaps;
    std::unique_ptr<CaptureExclusion> m_exclusion;
    std::unique_ptr<DatabaseManager> m_database;
    std::unique_ptr<KnowledgeService> m_knowledge;
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<AudioCaptureManager> m_audio;
    std::unique_ptr<TranscriptionManager> m_transcription;
    std::unique_ptr<AdvisoryManager> m_advisory;
    std::unique_ptr<SessionControl> m_session;
    std::unique_ptr<AdviceHotkeyActions> m_adviceActions;
    HotkeyActions m_hotkeyActions;
    std::unique_ptr<ShellCommands> m_commands;
    std::unique_ptr<WindowHold> m_windowHold;
    std::unique_ptr<KeyboardLayout> m_layout;
    std::unique_ptr<HotkeyReach> m_reach;
    std::unique_ptr<AppWindowHotkeys> m_windowKeys;
    std::unique_ptr<HotkeyRegistrar> m_hotkeys;
    std::unique_ptr<HotkeySetupModel> m_hotkeySetup;
    std::unique_ptr<Updater> m_updater;
    std::unique_ptr<MenuBuilder> m_menuBuilder;

    std::unique_ptr<MenuKeysEverywhere> m_menuKeys;
    std::unique_ptr<StealthWindowGuard> m_guard;
    std::unique_ptr<OverlaySettings> m_overlaySettings;
    // Lives as long as the app: an analysis or fetch outlives the sheet that started it.
    std::unique_ptr<JDImportController> m_jdImport;
    std::shared_ptr<AccountManager> m_account;
    QPointer<OverlayWindow> m_overlay;
    std::unique_ptr<OverlayStacking> m_stacking;
    std::vector<ObservationLoop *> m_loops;
    std::unique_ptr<QNetworkAccessManager> m_advisoryNetwork;
    std::unique_ptr<TrayController> m_tray;

    bool m_hasDeferredScheduledUpdate = false;
    bool m_launched = false;
    bool m_shutDown = false;
    bool m_quitting = false;
    QStringList m_launchSteps;
};
