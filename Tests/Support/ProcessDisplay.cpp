#include "ProcessDisplay.h"

#include "ProcessTie.h"
#include "XAuthority.h"

#include <QByteArray>
#include <QFile>
#include <QStandardPaths>
#include <QString>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Started before the application object exists, so without QProcess: plain
// children, stopped at exit in the reverse order.
std::vector<pid_t> g_children;

void stopChildren()
{
    for (auto it = g_children.rbegin(); it != g_children.rend(); ++it) {
        ::kill(*it, SIGTERM);
        ::waitpid(*it, nullptr, 0);
    }
    g_children.clear();
}

pid_t spawn(const char *program, const std::vector<const char *> &arguments)
{
    if (g_children.empty())
        std::atexit(stopChildren);
    // Everything the child needs is made before the fork: a companion may be
    // started once other threads run, and the child must not allocate.
    const QByteArray log = qEnvironmentVariableIsSet("KELVRIN_TEST_WM_LOG") ? qgetenv("KELVRIN_TEST_WM_LOG")
                                                                             : QByteArray("/dev/null");
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program));
    for (const char *argument : arguments)
        argv.push_back(const_cast<char *>(argument));
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child != 0) {
        if (child > 0)
            g_children.push_back(child);
        return child;
    }
    // An exit that skips the handler above (a sanitizer's, a crash, a kill)
    // still ends the children.
    ProcessTie::inForkedChild(parent);
    const int out = ::open(log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    ::execvp(program, argv.data());
    ::_exit(127);
}

} // namespace

namespace ProcessDisplay {

bool start()
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        return false;
    const QByteArray authority = QFile::encodeName(XAuthority::ensure());
    if (authority.isEmpty())
        return false;
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    // Xvfb writes its display number to the descriptor once it accepts
    // connections; the write end stays open across exec on purpose.
    const std::string fd = std::to_string(fds[1]);
    const pid_t server = spawn("Xvfb", {"-displayfd", fd.c_str(), "-auth", authority.constData(), "-nolisten", "tcp",
                                        "-screen", "0", "1600x1000x24"});
    ::close(fds[1]);
    QByteArray number;
    char c = 0;
    while (server > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
        number.append(c);
    ::close(fds[0]);
    if (number.isEmpty())
        return false;
    qputenv("DISPLAY", ":" + number);
    return true;
}

bool startCompanion(const char *program, const char *argument)
{
    return spawn(program, {argument}) > 0;
}

} // namespace ProcessDisplay
