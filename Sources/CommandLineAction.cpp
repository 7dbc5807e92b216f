#include "CommandLineAction.h"

#include "HandOverClient.h"
#include "HotkeyTable.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QStandardPaths>
#include <QStringList>

#include <cstring>

namespace {

// The answer comes once the action has run; the panic hide's part that
// hides the windows takes milliseconds, a busy app a little longer.
constexpr int answerTimeoutMs = 5000;

void print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace

bool CommandLineAction::isRequested(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--action") == 0 || std::strncmp(argv[i], "--action=", 9) == 0
            || std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    }
    return false;
}

QString CommandLineAction::usage()
{
    QString text = QStringLiteral("Usage: kelvrin [--action NAME]\n\n"
                                  "Without arguments, starts Kelvrin (or brings the running one's overlay forward).\n\n"
                                  "  --action NAME  hands NAME to the running Kelvrin, as its hot key would, and exits;\n"
                                  "                 exits 1 when Kelvrin is not running. NAME is one of:\n");
    for (const HotkeyBinding &binding : HotkeyTable::bindings())
        text += QStringLiteral("      %1%2\n").arg(binding.commandName.leftJustified(18), binding.description + QStringLiteral(" (")
                                                                                               + binding.keycap() + QLatin1Char(')'));
    text += QStringLiteral("  --help         shows this text\n");
    return text;
}

QString CommandLineAction::dataFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(QStringLiteral("Kelvrin"));
}

int CommandLineAction::run(int argc, char **argv, std::FILE *out, std::FILE *err)
{
    QString name;
    bool named = false;
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            print(out, usage());
            return 0;
        }
        if (std::strcmp(argument, "--action") == 0 && i + 1 < argc && !named) {
            name = QString::fromLocal8Bit(argv[++i]);
            named = true;
        } else if (std::strncmp(argument, "--action=", 9) == 0 && !named) {
            name = QString::fromLocal8Bit(argument + 9);
            named = true;
        } else {
            print(err, QStringLiteral("kelvrin: unexpected argument \"%1\"\n\n").arg(QString::fromLocal8Bit(argument)) + usage());
            return 2;
        }
    }
    if (!named) {
        print(err, QStringLiteral("kelvrin: --action needs the name of an action\n\n") + usage());
        return 2;
    }
    const std::optional<HotkeyBinding> binding = HotkeyTable::byCommandName(name);
    if (!binding) {
        QStringList names;
        for (const HotkeyBinding &each : HotkeyTable::bindings())
            names.append(each.commandName);
        print(err, QStringLiteral("kelvrin: there is no action \"%1\"; the actions are %2\n")
                       .arg(name, names.join(QStringLiteral(", "))));
        return 2;
    }

    // One try at each place the app may listen: nothing waits for an app to appear.
    const HandOverClient::Reply reply =
        HandOverClient::ask(dataFolder(), HandOverClient::privateRuntimeFolder(qEnvironmentVariable("XDG_RUNTIME_DIR")),
                            HandOverClient::actionRequest(binding->commandName), QDeadlineTimer(answerTimeoutMs), false);
    if (!reply.reached) {
        print(err, QStringLiteral("kelvrin: Kelvrin is not running, so \"%1\" was not done (this command never starts it)\n").arg(binding->commandName));
        return 1;
    }
    if (reply.answer != HandOverClient::actionDone()) {
        print(err, QStringLiteral("kelvrin: the running Kelvrin did not confirm \"%1\"\n").arg(binding->commandName));
        return 1;
    }
    return 0;
}
