#include "CommandLineAction.h"

#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

// The program is this small entry; the app itself is a module beside it
// (in the module folder, lib/kelvrin, when installed), loaded only when the
// app runs. A
// command-line action thus pays for no library the app needs: a desktop's
// shortcut for the panic hide acts within milliseconds of its start.
namespace {

std::string programFolder()
{
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    std::string program(path, std::size_t(length));
    return program.substr(0, program.rfind('/'));
}

constexpr int kTerminationRequests[] = {SIGINT, SIGTERM, SIGHUP};

// Loading the app takes a while, and its handler for termination requests
// comes only then: until it is in place (it unblocks them) a request waits
// as pending instead of being lost or ending the process half-started. A
// shell starts a background job with SIGINT ignored, and POSIX leaves open
// whether an ignored signal is kept while blocked: that one is set to the
// default action, which never runs while it is blocked, so the app can take
// Ctrl+C back. A hang-up or termination that the starter asked to ignore
// (nohup) stays ignored: the app never hears of it.
void holdTerminationRequests()
{
    const auto ignored = [](int number) {
        struct sigaction action = {};
        return ::sigaction(number, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
    };
    sigset_t requests;
    sigemptyset(&requests);
    for (const int number : kTerminationRequests) {
        if (number == SIGINT || !ignored(number))
            sigaddset(&requests, number);
    }
    ::sigprocmask(SIG_BLOCK, &requests, nullptr);
    if (ignored(SIGINT)) {
        struct sigaction action = {};
        ::sigaction(SIGINT, nullptr, &action);
        action.sa_handler = SIG_DFL;
        ::sigaction(SIGINT, &action, nullptr);
    }
}

// Without the app, a request that came meanwhile does what it would have.
void releaseTerminationRequests()
{
    sigset_t requests;
    sigemptyset(&requests);
    for (const int number : kTerminationRequests)
        sigaddset(&requests, number);
    ::sigprocmask(SIG_UNBLOCK, &requests, nullptr);
}

} // namespace

int main(int argc, char *argv[])
{
    if (CommandLineAction::isRequested(argc, argv))
        return CommandLineAction::run(argc, argv);
    holdTerminationRequests();

    const std::string folder = programFolder();
    void *module = nullptr;
    std::string tried;
    for (const std::string &candidate :
         {folder + "/libkelvrin-app.so", folder + "/" KELVRIN_MODULE_DIR_FROM_BIN "/libkelvrin-app.so"}) {
        module = ::dlopen(candidate.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (module)
            break;
        tried += std::string("\n  ") + ::dlerror();
    }
    using Entry = int (*)(int, char **);
    const auto entry = module ? reinterpret_cast<Entry>(::dlsym(module, "kelvrin_run_app")) : nullptr;
    if (!entry) {
        std::fprintf(stderr, "kelvrin: cannot load the app module beside the program:%s\n", tried.c_str());
        releaseTerminationRequests();
        return 1;
    }
    return entry(argc, argv);
}
