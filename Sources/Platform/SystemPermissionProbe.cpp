#include "SystemPermissionProbe.h"

#include "AudioBackend.h"
#include "ScreenGrabber.h"

#include <algorithm>

SystemPermissionProbe::SystemPermissionProbe(std::shared_ptr<AudioBackend> audio, std::shared_ptr<ScreenGrabber> screen)
    : m_audio(std::move(audio))
    , m_screen(std::move(screen))
{
}

bool SystemPermissionProbe::microphoneAvailable()
{
    if (!m_audio || !m_audio->ensureConnected())
        return false;
    AudioBackendError error;
    const QList<AudioSourceDescription> sources = m_audio->sources(&error);
    if (error)
        return false;
    return std::any_of(sources.cbegin(), sources.cend(),
                       [](const AudioSourceDescription &source) { return !source.isMonitor; });
}

bool SystemPermissionProbe::screenCaptureAvailable()
{
    return m_screen && m_screen->canCapture();
}

void SystemPermissionProbe::setChangeHandler(std::function<void()> handler)
{
    m_audioNews = std::make_unique<QObject>();
    if (m_audio && handler) {
        AudioBackend *server = m_audio.get();
        QObject *context = m_audioNews.get();
        QObject::connect(server, &AudioBackend::sourcesChanged, context, handler);
        QObject::connect(server, &AudioBackend::sourceRemoved, context, handler);
        QObject::connect(server, &AudioBackend::defaultSourceChanged, context, handler);
        QObject::connect(server, &AudioBackend::connected, context, handler);
        QObject::connect(server, &AudioBackend::connectionLost, context, handler);
    }
    if (m_screen)
        m_screen->setCaptureChangedHandler(std::move(handler));
}
