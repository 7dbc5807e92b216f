// kelvrin-sign-in: signs an account in the way the app's sign-in card does
// (a code request, then the code) and leaves the session in the secret store,
// so a Kelvrin started afterwards with the same environment is signed in.
// scripts/measure.sh uses it to measure a signed-in, listening app.
//
//   kelvrin-sign-in --email ADDRESS --code CODE
//
// The services come from the usual KELVRIN_* addresses; the secret-store
// items carry KELVRIN_SECRET_PREFIX, as the app's do.
#include "AccountLayer.h"
#include "AccountManager.h"
#include "UserFacingError.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

namespace {

QCoro::Task<void> signIn(std::shared_ptr<AccountManager> account, QString email, QString code)
{
    QString failure;
    try {
        co_await account->sendLoginCode(email);
        co_await account->logIn(email, code);
    } catch (...) {
        failure = UserFacingError::describe(std::current_exception());
    }
    if (failure.isEmpty() && !account->principalId())
        failure = QStringLiteral("the service answered without a user");
    if (!failure.isEmpty()) {
        QTextStream(stderr) << "kelvrin-sign-in: " << failure << "\n";
        QCoreApplication::exit(1);
        co_return;
    }
    QCoreApplication::exit(0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kelvrin"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("kelvrin.com"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Signs a Kelvrin account in and stores its session."));
    parser.addHelpOption();
    const QCommandLineOption emailOption(QStringLiteral("email"), QStringLiteral("Account address."),
                                         QStringLiteral("address"));
    const QCommandLineOption codeOption(QStringLiteral("code"), QStringLiteral("One-time code."), QStringLiteral("code"));
    parser.addOptions({emailOption, codeOption});
    parser.process(app);
    if (!parser.isSet(emailOption) || !parser.isSet(codeOption)) {
        QTextStream(stderr) << "kelvrin-sign-in: give --email and --code\n";
        return 2;
    }
    auto account = AccountLayer::install(qEnvironmentVariable("KELVRIN_SECRET_PREFIX"));
    QTimer::singleShot(0, &app, [&] { signIn(account, parser.value(emailOption), parser.value(codeOption)); });
    return QCoreApplication::exec();
}
