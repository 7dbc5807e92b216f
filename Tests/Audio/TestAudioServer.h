#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

// A private PulseAudio server for one test, so tests that change devices or stop
// the server never disturb others running in parallel. Stopped on destruction.
class TestAudioServer
{
public:
    // Speakers ("speakers", the default output), and a microphone: source "mic"
    // remapped from the monitor of sink "mic_in".
    static QStringList standardModules();

    explicit TestAudioServer(const QStringList &modules = standardModules());
    virtual ~TestAudioServer();

    // Starts the server; with the standard modules, "speakers" and "mic" are the defaults.
    virtual bool start();
    // Ends the server at once (SIGKILL), as a crash does.
    virtual void kill();
    virtual QString serverString() const;
    // Stops the server where it is (SIGSTOP), as a hung one: it still takes
    // connections but answers nothing until resume() (SIGCONT).
    void pause();
    void resume();

    // Runs pactl against this server; returns its standard output, none when it failed.
    std::optional<QString> pactl(const QStringList &arguments) const;
    // Names of the sources that record streams are connected to right now.
    QStringList recordingSources() const;

    // Plays a sine into a sink (48 kHz stereo float, so the server converts).
    void playTone(const QString &sink, double frequency, double amplitude, double seconds);

protected:
    // Stops the tone players (before the server goes).
    void stopPlayers();

    QTemporaryDir m_dir;

private:
    QStringList m_modules;
    std::unique_ptr<QProcess> m_server;
    std::vector<std::unique_ptr<QProcess>> m_players;
};
