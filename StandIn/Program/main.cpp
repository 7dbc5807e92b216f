// kelvrin-standin: the stand-in services as a program, so the app can be tried
// by hand without the real ones. Prints its address and the environment that
// points the app at it.
#include "FakeProfileSigner.h"
#include "PocketSphinxRecognizer.h"
#include "StandInServices.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTextStream>

// Off unless asked for ("kelvrin.standin.chat.debug=true"): lets someone
// driving the app see which answer the stand-in gave to each request.
Q_LOGGING_CATEGORY(lcStandInChat, "kelvrin.standin.chat", QtWarningMsg)

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelvrin-standin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local stand-ins for Kelvrin's remote services (127.0.0.1 only)."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free one)."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption accountOption(QStringLiteral("account"),
                                           QStringLiteral("E-mail address of an account that can sign in (repeatable)."),
                                           QStringLiteral("email"));
    const QCommandLineOption codeOption(QStringLiteral("code"), QStringLiteral("The one-time code every sign-in uses."),
                                        QStringLiteral("code"), QStringLiteral("123456"));
    const QCommandLineOption lifetimeOption(QStringLiteral("token-lifetime"),
                                            QStringLiteral("Seconds an access token stays valid."),
                                            QStringLiteral("seconds"), QStringLiteral("3600"));
    const QCommandLineOption sessionsOption(
        QStringLiteral("keep-sessions"),
        QStringLiteral("Keeps the login sessions in this file (made readable by you alone), so that a sign-in lasts "
                       "across runs."),
        QStringLiteral("file"));
    parser.addOptions({portOption, accountOption, codeOption, lifetimeOption, sessionsOption});
    // The HMAC key of the coaching profiles comes from the environment, as the
    // app reads it: a command line is visible to every user of the machine.
    parser.setApplicationDescription(parser.applicationDescription()
                                     + QStringLiteral("\nThe profiles' signing key is read from "
                                                      "COACHING_PROFILE_SIGNING_SECRET (give the app the same)."));
    parser.process(app);
    const QByteArray signingSecret = qEnvironmentVariableIsEmpty("COACHING_PROFILE_SIGNING_SECRET")
        ? QByteArrayLiteral("standin-signing-secret")
        : qgetenv("COACHING_PROFILE_SIGNING_SECRET");

    StandInServices services;
    // Unscripted, the realtime endpoint transcribes what it hears on this machine.
    services.realtime()->setRecognizerFactory([](QObject *parent) { return new PocketSphinxRecognizer(parent); });
    services.auth()->setFixedCode(parser.value(codeOption));
    services.auth()->setAccessTokenLifetime(parser.value(lifetimeOption).toLongLong());
    if (parser.isSet(sessionsOption) && !services.auth()->keepSessionsIn(parser.value(sessionsOption)))
        QTextStream(stderr) << "kelvrin-standin: " << parser.value(sessionsOption)
                            << " holds no sessions it can read; it starts without them\n";
    services.backend()->setSigningSecret(signingSecret);
    QObject::connect(services.chat(), &FakeChatService::answerStarted, [](const QString &text) {
        // One line per answer, whatever the text holds: a JSON string.
        const QByteArray quoted = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
        qCDebug(lcStandInChat).noquote() << "answer:" << QString::fromUtf8(quoted.mid(1, quoted.size() - 2));
    });

    QStringList accounts = parser.values(accountOption);
    if (accounts.isEmpty())
        accounts << QStringLiteral("user@example.com");
    for (const QString &email : accounts) {
        const QString userId = services.auth()->addAccount(email);
        FakeBackendService::Profile profile;
        profile.envelope = nlohmann::json{{"version", 1},
                                          {"payload", FakeBackendService::samplePayload()},
                                          {"signed_at", QDateTime::currentMSecsSinceEpoch()},
                                          {"ttl_seconds", 86400}};
        services.backend()->setProfile(userId, profile);
    }

    if (!services.listen(parser.value(portOption).toUShort())) {
        QTextStream(stderr) << "kelvrin-standin: cannot listen on 127.0.0.1\n";
        return 1;
    }
    QTextStream out(stdout);
    out << "kelvrin-standin listening on " << services.baseUrl().toString() << "\n"
        << "  KELVRIN_AUTH_URL=" << services.baseUrl().toString() << "\n"
        << "  KELVRIN_AUTH_KEY=" << FakeAuthService::defaultPublishableKey() << "\n"
        << "  KELVRIN_BACKEND_URL=" << services.baseUrl().toString() << "\n"
        << "  KELVRIN_NEWS_RSS_URL=" << services.baseUrl().toString() << "\n"
        << "  KELVRIN_SEC_SEARCH_URL=" << services.baseUrl().toString() << "\n"
        << "  KELVRIN_UPDATE_FEED_URL=" << services.baseUrl().toString() + FakeUpdateFeedService::path() << "\n";
    // A key of the caller's own is theirs already; the default one the app must be told.
    if (qEnvironmentVariableIsEmpty("COACHING_PROFILE_SIGNING_SECRET"))
        out << "  COACHING_PROFILE_SIGNING_SECRET=" << QString::fromUtf8(signingSecret) << "\n";
    out << "Accounts: " << accounts.join(QStringLiteral(", ")) << " (code " << parser.value(codeOption) << ")\n";
    out.flush();
    return QCoreApplication::exec();
}
