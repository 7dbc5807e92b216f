#pragma once

#include "PermissionProbe.h"

#include <QObject>

#include <memory>

// The probe over the running session: the audio server's source list and the
// screenshot backend's own account of whether it can capture.
class SystemPermissionProbe final : public PermissionProbe
{
public:
    SystemPermissionProbe(std::shared_ptr<AudioBackend> audio, std::shared_ptr<ScreenGrabber> screen);

    bool microphoneAvailable() override;
    bool screenCaptureAvailable() override;
    // Relays the screenshot backend's own news and the audio server's news
    // of its inputs (one plugged in or out, the server gone or back).
    void setChangeHandler(std::function<void()> handler) override;

private:
    std::shared_ptr<AudioBackend> m_audio;
    std::shared_ptr<ScreenGrabber> m_screen;
    // Holds the connections to the audio server's news; replaced with the handler.
    std::unique_ptr<QObject> m_audioNews;
};
