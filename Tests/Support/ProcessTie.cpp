#include "ProcessTie.h"

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace ProcessTie {

void inForkedChild(pid_t parent) noexcept
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have gone between the fork and the request above.
    if (::getppid() != parent)
        ::_exit(1);
}

void toThisProcess(QProcess &process, std::function<void()> alsoInChild)
{
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent, alsoInChild = std::move(alsoInChild)] {
        inForkedChild(parent);
        if (alsoInChild)
            alsoInChild();
    });
}

} // namespace ProcessTie
