#pragma once

#include <cstdio>
#include <string>

// "kelvrin --action NAME": hands one hot-key action to the app running on
// this user's data folder and leaves. It takes the shortest way: plain C++
// and system calls, no Qt library loaded, because a desktop's own shortcut
// runs it and the panic hide must act at once. It never starts the app.
class CommandLineAction
{
public:
    // Whether the arguments ask for an action or for the usage text.
    static bool isRequested(int argc, char **argv);
    // Does what they ask; the process's exit status: 0 done, 1 no app ran it,
    // 2 a wrong command line.
    static int run(int argc, char **argv, std::FILE *out = stdout, std::FILE *err = stderr);

    // The usage text, with every action's name and what it does.
    static std::string usage();
    // "toggle, interview, …": the action names, for messages.
    static std::string actionNames();

    // The data folder the running app uses, found as it finds it (under
    // $XDG_DATA_HOME, else ~/.local/share; see DataFolderLocation) but without
    // creating or moving anything.
    static std::string dataFolder();
};
