#include "ShellFixture.h"

#include "Account.h"
#include "AccountNotifier.h"
#include "NullUpdater.h"
#include "PulseAudioBackend.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

#include <QProcess>
#include <QUuid>

using TestEnvironment::runTask;

StandInServices &ShellFixture::standIn()
{
    // Lives for the process: the app reads the service addresses only once.
    static StandInServices *services = [] {
        auto *s = new StandInServices;
        s->setRecording(true);
        if (!s->listen())
            qFatal("stand-in services cannot listen");
        const QByteArray base = s->baseUrl().toString().toUtf8();
        QUrl realtime = s->baseUrl();
        realtime.setScheme(QStringLiteral("ws"));
        qputenv("KELVRIN_BACKEND_URL", base);
        qputenv("KELVRIN_AUTH_URL", base);
        qputenv("KELVRIN_AUTH_KEY", FakeAuthService::defaultPublishableKey().toUtf8());
        qputenv("KELVRIN_REALTIME_URL", realtime.toString().toUtf8());
        s->auth()->setFixedCode(code());
        s->auth()->addAccount(email());
        return s;
    }();
    return *services;
}

void ShellFixture::SetUp()
{
    standIn();
    UserDefaults::standard().clear();
    const QString id = QUuid::createUuid().toString(QUuid::Id128).left(12);
    m_databasePath = TestEnvironment::tempRoot() + QStringLiteral("/shell-") + id + QStringLiteral(".db");
    m_prefix = QStringLiteral("shell-test-") + id + QLatin1Char('-');
    standIn().chat()->clearScript();
    standIn().chat()->clearReceived();
}

void ShellFixture::TearDown()
{
    for (const auto &player : m_players) {
        player->kill();
        player->waitForFinished(2000);
    }
    m_players.clear();
    if (m_app && Account::currentPrincipalId())
        Account::provider().logOut();
    m_app.reset();
}

bool ShellFixture::hasTestAudio() const
{
    return !qEnvironmentVariableIsEmpty("KELVRIN_TEST_SPEAKERS_SINK");
}

AppDelegate &ShellFixture::makeApp(const std::function<void(AppDelegate::Options &)> &configure)
{
    AppDelegate::Options options;
    options.databasePath = m_databasePath;
    options.secretKeyPrefix = m_prefix;
    options.startsAutomatically = false;
    auto updater = std::make_unique<NullUpdater>();
    m_updater = updater.get();
    options.updater = std::move(updater);
    if (configure)
        configure(options);
    m_app = std::make_unique<AppDelegate>(std::move(options));
    return *m_app;
}

void ShellFixture::signIn()
{
    runTask(Account::provider().sendLoginCode(email()));
    runTask(Account::provider().logIn(email(), code()));
    AccountNotifier::instance().postDidSignIn();
}

void ShellFixture::playSpeech(const QString &text, const QString &ownServer)
{
    const QString wav = TestEnvironment::tempRoot() + QStringLiteral("/speech-")
        + QUuid::createUuid().toString(QUuid::Id128).left(8) + QStringLiteral(".wav");
    ASSERT_EQ(QProcess::execute(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), wav, text}), 0);
    auto player = std::make_shared<QProcess>();
    if (!ownServer.isEmpty())
        player->start(QStringLiteral("paplay"),
                      {QStringLiteral("--server=") + ownServer, QStringLiteral("--device=speakers"), wav});
    else
        player->start(QStringLiteral("paplay"),
                      {QStringLiteral("--device=") + qEnvironmentVariable("KELVRIN_TEST_SPEAKERS_SINK"), wav});
    ASSERT_TRUE(player->waitForStarted());
    m_players.append(player);
}
