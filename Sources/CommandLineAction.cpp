#include "CommandLineAction.h"

#include "HandOverClient.h"
#include "HotkeyNames.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

// The answer comes once the action has run; the panic hide's part that
// hides the windows takes milliseconds, a busy app a little longer.
constexpr std::chrono::milliseconds answerTimeout{5000};

void print(std::FILE *stream, const std::string &text)
{
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
}

std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string();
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

std::string CommandLineAction::usage()
{
    std::string text = "Usage: kelvrin [--action NAME]\n\n"
                       "Without arguments, starts Kelvrin (or brings the running one's overlay forward).\n\n"
                       "  --action NAME  hands NAME to the running Kelvrin, as its hot key would, and exits;\n"
                       "                 exits 1 when Kelvrin is not running. NAME is one of:\n";
    for (const HotkeyName &name : HotkeyNames::all()) {
        std::string command = name.commandName;
        command.resize(std::max<std::size_t>(command.size(), 18), ' ');
        text += "      " + command + name.description + " (" + name.keycap() + ")\n";
    }
    text += "  --help         shows this text\n\n"
            "The detail levels are the entries of Kelvrin's Detail menu, named by the preset in use\n"
            "(in General: Detailed, Balanced and High-level).\n"
            "The keys are named as on a US keyboard: on another layout the same key positions work, and\n"
            "Kelvrin's own windows name each key as that layout types it.\n";
    return text;
}

std::string CommandLineAction::actionNames()
{
    std::string names;
    for (const HotkeyName &each : HotkeyNames::all())
        names += (names.empty() ? "" : ", ") + std::string(each.commandName);
    return names;
}

std::string CommandLineAction::dataFolder()
{
    // Where the app's data home is: $XDG_DATA_HOME, else ~/.local/share
    // (the root folder standing in for an unset home).
    std::string base = environment("XDG_DATA_HOME");
    if (base.empty()) {
        std::string home = environment("HOME");
        base = HandOverClient::cleanAbsolutePath(home.empty() ? std::string("/") : home) + "/.local/share";
    }
    if (base.back() != '/')
        base += '/';
    return base + "Kelvrin";
}

int CommandLineAction::run(int argc, char **argv, std::FILE *out, std::FILE *err)
{
    std::string name;
    bool named = false;
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            print(out, usage());
            return 0;
        }
        if (std::strcmp(argument, "--action") == 0 && !named) {
            // The name may be missing: "--action" alone is the last argument.
            named = true;
            if (i + 1 < argc)
                name = argv[++i];
        } else if (std::strncmp(argument, "--action=", 9) == 0 && !named) {
            name = argument + 9;
            named = true;
        } else {
            print(err, "kelvrin: unexpected argument \"" + std::string(argument) + "\"\n\n" + usage());
            return 2;
        }
    }
    if (name.empty()) {
        print(err, "kelvrin: --action needs the name of an action: " + actionNames() + "\n");
        return 2;
    }
    const HotkeyName *action = HotkeyNames::byCommandName(name);
    if (!action) {
        print(err, "kelvrin: there is no action \"" + name + "\"; the actions are " + actionNames() + "\n");
        return 2;
    }

    // One try at each place the app may listen: nothing waits for an app to appear.
    const HandOverClient::Reply reply =
        HandOverClient::ask(dataFolder(), HandOverClient::privateRuntimeFolder(environment("XDG_RUNTIME_DIR")),
                            HandOverClient::actionRequest(action->commandName),
                            std::chrono::steady_clock::now() + answerTimeout, false);
    if (!reply.reached) {
        print(err, "kelvrin: Kelvrin is not running, so \"" + std::string(action->commandName)
                       + "\" was not done (this command never starts it)\n");
        return 1;
    }
    if (reply.answer != HandOverClient::actionDone()) {
        print(err, "kelvrin: the running Kelvrin did not confirm \"" + std::string(action->commandName) + "\"\n");
        return 1;
    }
    return 0;
}
