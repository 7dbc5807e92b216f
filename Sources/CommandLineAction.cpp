#include "CommandLineAction.h"

#include "DataFolderLocation.h"
#include "HandOverClient.h"
#include "HotkeyNames.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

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
    std::string text = "Usage: kelvrin [--action NAME [--data-folder FOLDER]]\n\n"
                       "Without arguments, starts Kelvrin (or brings the running one's overlay forward).\n\n"
                       "  --action NAME  hands NAME to the running Kelvrin, as its hot key would, and exits;\n"
                       "                 exits 1 when Kelvrin is not running. NAME is one of:\n";
    for (const HotkeyName &name : HotkeyNames::all()) {
        std::string command = name.commandName;
        command.resize(std::max<std::size_t>(command.size(), 18), ' ');
        text += "      " + command + name.description + " (" + name.keycap() + ")\n";
    }
    text += "  --data-folder FOLDER\n"
            "                 with --action: the Kelvrin that keeps its data in FOLDER; without it, the one\n"
            "                 on this environment's data folder, else the only one running (the panic hide\n"
            "                 reaches every Kelvrin of yours that runs)\n";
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
    return DataFolderLocation::dataFolder();
}

int CommandLineAction::run(int argc, char **argv, std::FILE *out, std::FILE *err)
{
    std::string name;
    bool named = false;
    std::string folderHint;
    bool hinted = false;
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
        } else if (std::strcmp(argument, "--data-folder") == 0 && i + 1 < argc && !hinted && argv[i + 1][0] != '\0') {
            folderHint = argv[++i];
            hinted = true;
        } else if (std::strncmp(argument, "--data-folder=", 14) == 0 && !hinted && argument[14] != '\0') {
            folderHint = argument + 14;
            hinted = true;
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
    const std::string actionName = action->commandName;
    const bool panic = action->action == HotkeyAction::Panic;

    // A desktop runs its shortcuts in its own session, which may name another
    // data folder than the app's (the run command's stand-in keeps its own):
    // the stored command names the app's, and without it the session's is
    // the first place looked.
    const std::string folder = hinted ? DataFolderLocation::canonical(folderHint) : dataFolder();
    const std::vector<std::string> runtimeFolders = HandOverClient::runtimeFolders(environment("XDG_RUNTIME_DIR"));
    std::vector<HandOverClient::Refused> refused;
    std::vector<HandOverClient::Connection> targets;
    const std::string unsafe = DataFolderLocation::unsafeReason(folder);
    if (!unsafe.empty()) {
        // Another account could have put a record or socket of its own there.
        print(err, "kelvrin: Kelvrin does not use the data folder " + folder + ": another account can change it ("
                       + unsafe + ")\n");
    } else {
        // One try at each place the app may listen: nothing waits for an app to appear.
        const HandOverClient::Connection app = HandOverClient::connectToApp(folder, runtimeFolders, &refused);
        if (app.fd >= 0)
            targets.push_back(app);
    }

    // The panic hide leaves no app of the user on screen, wherever it keeps
    // its data; any other action that names no app goes to the one running.
    if (panic || (!hinted && targets.empty())) {
        std::vector<HandOverClient::Connection> others = HandOverClient::connectToEveryApp(runtimeFolders, targets, &refused);
        if (panic || others.size() == 1) {
            targets.insert(targets.end(), others.begin(), others.end());
        } else if (others.size() > 1) {
            for (const HandOverClient::Connection &other : others)
                ::close(other.fd);
            print(err, "kelvrin: " + std::to_string(others.size()) + " Kelvrin apps are running, none on the data folder "
                           + folder + ", so \"" + actionName
                           + "\" was not done; name the one it is for with --data-folder FOLDER\n");
            return 1;
        }
    }

    for (const HandOverClient::Refused &socket : refused) {
        print(err, "kelvrin: " + socket.socketPath + " is served by another account (uid " + std::to_string(socket.uid)
                       + "), not by your Kelvrin; nothing was sent to it\n");
    }
    if (targets.empty()) {
        if (unsafe.empty() && refused.empty()) {
            print(err, "kelvrin: Kelvrin is not running" + (hinted ? " on the data folder " + folder : std::string())
                           + ", so \"" + actionName + "\" was not done (this command never starts it)\n");
        }
        return 1;
    }

    // Every app has the request before any answer is read: one that is slow
    // to answer holds up no other.
    const auto deadline = std::chrono::steady_clock::now() + answerTimeout;
    const std::string request = HandOverClient::actionRequest(actionName);
    std::vector<bool> sent;
    for (const HandOverClient::Connection &target : targets)
        sent.push_back(UnixSocket::sendAll(target.fd, request, deadline));
    std::size_t confirmed = 0;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (sent[i] && UnixSocket::readLine(targets[i].fd, HandOverClient::maxAnswerLength, deadline) == HandOverClient::actionDone())
            ++confirmed;
        ::close(targets[i].fd);
    }
    if (confirmed < targets.size()) {
        print(err, targets.size() == 1 ? "kelvrin: the running Kelvrin did not confirm \"" + actionName + "\"\n"
                                       : "kelvrin: " + std::to_string(targets.size() - confirmed) + " of the "
                                             + std::to_string(targets.size()) + " running Kelvrin apps did not confirm \""
                                             + actionName + "\"\n");
        return 1;
    }
    return 0;
}
