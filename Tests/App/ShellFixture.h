#pragma once

#include "AppDelegate.h"
#include "StandInServices.h"

#include <gtest/gtest.h>

#include <QString>

#include <memory>

class NullUpdater;
class PulseAudioBackend;

// The whole app wired as main() wires it, against the stand-in services (one
// server per test process, since the service addresses are read once) and
// the test audio server, with a store file and secret-store items of the
// test's own.
class ShellFixture : public ::testing::Test
{
public:
    static StandInServices &standIn();
    static QString email() { return QStringLiteral("ada@example.com"); }
    static QString code() { return QStringLiteral("123456"); }

protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the delegate; `configure` may change the options first.
    AppDelegate &makeApp(const std::function<void(AppDelegate::Options &)> &configure = {});
    // Signs in with the stand-in's code, as the overlay's sign-in card does.
    void signIn();
    // Plays speech into the speakers: those of the test command's audio
    // server, or the "speakers" of a test's own server; the player stops with
    // the test.
    void playSpeech(const QString &text, const QString &ownServer = QString());
    bool hasTestAudio() const;

    std::unique_ptr<AppDelegate> m_app;
    NullUpdater *m_updater = nullptr;
    QString m_databasePath;
    QString m_prefix;
    QList<std::shared_ptr<class QProcess>> m_players;
};
