#pragma once

#include "MenuBuilder.h"

#include <functional>

class AudioCaptureManager;
class SessionControl;

// The shell's own menu: Start/Stop Listening, Panic Hide and Quit.
class BasicMenuBuilder : public MenuBuilder
{
public:
    BasicMenuBuilder(SessionControl &session, AudioCaptureManager &audio, std::function<void()> quit);

    void populate(QMenu &menu) override;

private:
    SessionControl &m_session;
    AudioCaptureManager &m_audio;
    std::function<void()> m_quit;
};
