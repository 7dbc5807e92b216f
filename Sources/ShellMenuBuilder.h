#pragma once

#include "MenuBuilder.h"

#include <functional>

class AppModel;
class AudioCaptureManager;
class SessionControl;
class TranscriptionManager;
class Updater;

// The app's whole menu, in the tray or, without a tray, in the overlay's
// context menu: the overlay, the panic hide and click-through, the preset and
// detail pickers, the switches, listening and transcribing, then updates,
// settings, knowledge, relaunch and quitting. Built afresh every time it
// opens, so titles and check marks follow the state; no item is disabled.
class ShellMenuBuilder : public MenuBuilder
{
public:
    struct Commands
    {
        std::function<void()> openSettings;
        std::function<void()> addKnowledgeDocument;
        std::function<void()> relaunch;
        std::function<void()> quit;
    };

    ShellMenuBuilder(AppModel &model, SessionControl &session, AudioCaptureManager &audio,
                     TranscriptionManager &transcription, Updater &updater, Commands commands);

    void populate(QMenu &menu) override;

private:
    AppModel &m_model;
    SessionControl &m_session;
    AudioCaptureManager &m_audio;
    TranscriptionManager &m_transcription;
    Updater &m_updater;
    Commands m_commands;
};
