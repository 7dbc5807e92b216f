#pragma once

#include "AudioTypes.h"

#include <QObject>

#include <memory>
#include <optional>

class AudioBackend;

// Whether the computer's sound comes out of loudspeakers (which the microphone
// can pick up again) or out of headphones or a Bluetooth device. Follows every
// change of the default output and of its active port, and outlives restarts
// of the audio server: the route is read afresh whenever the backend connects
// again (the backend itself waits for the server). It is first read once the
// events already waiting have run, and counts as loudspeakers until then.
// Main thread.
class AudioOutputRoute : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool routeIsSpeakers READ routeIsSpeakers NOTIFY routeIsSpeakersChanged)
public:
    explicit AudioOutputRoute(std::shared_ptr<AudioBackend> backend, QObject *parent = nullptr);

    bool routeIsSpeakers() const { return m_routeIsSpeakers; }

    // The rule: only a Bluetooth output, or a built-in output whose active port is
    // headphones or a headset, is not loudspeakers; every other output, no
    // output at all, and anything unreadable counts as loudspeakers.
    static bool classify(const std::optional<AudioSinkDescription> &defaultSink);

Q_SIGNALS:
    void routeIsSpeakersChanged(bool routeIsSpeakers);

private:
    void refresh();
    void setSpeakers(bool speakers);
    void handleConnectionLost();

    std::shared_ptr<AudioBackend> m_backend;
    bool m_routeIsSpeakers = true;
};
