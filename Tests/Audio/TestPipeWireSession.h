#pragma once

#include "TestAudioServer.h"

#include <QProcessEnvironment>

// A private PipeWire session for one test, as desktops run it: pipewire, the
// WirePlumber session manager and pipewire-pulse, on a bus of their own in a
// private runtime folder. Capture reaches it through pipewire-pulse, as an app
// does on such a desktop. Devices made with addDevice() belong to PipeWire
// itself (as sound cards do), so they outlive a restart of pipewire-pulse;
// modules loaded through pactl belong to pipewire-pulse and go with it.
class TestPipeWireSession : public TestAudioServer
{
public:
    TestPipeWireSession();
    ~TestPipeWireSession() override;

    // Starts the whole session (without devices).
    bool start() override;
    // Kills pipewire-pulse alone (SIGKILL); PipeWire and its devices stay.
    void kill() override;
    // Starts pipewire-pulse again after kill().
    bool restartPulse();
    QString serverString() const override;

    // A device of PipeWire's own: `mediaClass` "Audio/Sink" (an output) or
    // "Audio/Source/Virtual" (an input).
    bool addDevice(const QString &name, const QString &description, const QString &mediaClass);
    // Unplugs it.
    bool removeDevice(const QString &name);

private:
    bool startPulse();
    std::unique_ptr<QProcess> startDaemon(const QString &program, const QStringList &arguments,
                                          const QString &log);
    bool runTool(const QString &program, const QStringList &arguments, QByteArray *output = nullptr) const;
    QString runtimeDir() const;

    QProcessEnvironment m_env;
    std::unique_ptr<QProcess> m_bus;
    std::unique_ptr<QProcess> m_pipewire;
    std::unique_ptr<QProcess> m_sessionManager;
    std::unique_ptr<QProcess> m_pulse;
};
