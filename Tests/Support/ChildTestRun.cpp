#include "ChildTestRun.h"

#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QSet>
#include <QUuid>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace ChildTestRun {

namespace {

// The processes whose parent is this process, as the kernel lists them.
QSet<pid_t> childrenOfThisProcess()
{
    QSet<pid_t> children;
    const pid_t self = ::getpid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const pid_t pid = pid_t(entry.toInt(&isPid));
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toInt() == self)
            children.insert(pid);
    }
    return children;
}

QString describe(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    QByteArray command = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    command.replace('\0', ' ');
    return QStringLiteral("%1 %2").arg(pid).arg(QString::fromLocal8Bit(command.trimmed()));
}

} // namespace

Outcome run(const QString &test, const QMap<QString, QString> &environment, std::chrono::seconds timeout)
{
    Outcome outcome;
    // What the child leaves running comes to this process when the child
    // ends, rather than to init, so that it can be seen and ended here.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    const QSet<pid_t> before = childrenOfThisProcess();

    // A test process of its own: it makes its own temporary folder, under
    // this one's, so that what a dead child leaves goes with this process.
    const QString folder = TestEnvironment::tempRoot() + QStringLiteral("/child-")
        + QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(folder);
    QProcessEnvironment childEnvironment = QProcessEnvironment::systemEnvironment();
    childEnvironment.remove(QStringLiteral("KELVRIN_TEST_TMP"));
    childEnvironment.insert(QStringLiteral("TMPDIR"), folder);
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        childEnvironment.insert(it.key(), it.value());

    std::vector<std::string> strings{QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString(),
                                     "--gtest_also_run_disabled_tests", "--gtest_filter=" + test.toStdString()};
    const std::size_t argumentCount = strings.size();
    for (const QString &entry : childEnvironment.toStringList())
        strings.push_back(entry.toStdString());
    std::vector<char *> argv;
    std::vector<char *> envp;
    for (std::size_t i = 0; i < strings.size(); ++i)
        (i < argumentCount ? argv : envp).push_back(strings[i].data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0)
        return outcome;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(output[1], STDERR_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(output[1]);
    if (child < 0) {
        ::close(output[0]);
        return outcome;
    }

    // Read as CTest does: until every holder of the pipe has closed it.
    QDeadlineTimer deadline(timeout);
    QDeadlineTimer afterEnd(QDeadlineTimer::Forever);
    bool reaped = false;
    for (;;) {
        if (!reaped && ::waitpid(child, &outcome.waitStatus, WNOHANG) == child) {
            reaped = true;
            outcome.ended = true;
            afterEnd = QDeadlineTimer(10s);
        }
        if (!reaped && deadline.hasExpired()) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &outcome.waitStatus, 0);
            reaped = true;
            afterEnd = QDeadlineTimer(10s);
        }
        if (afterEnd.hasExpired())
            break;
        pollfd readable{output[0], POLLIN, 0};
        if (::poll(&readable, 1, 100) <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = ::read(output[0], buffer, sizeof buffer);
        if (got > 0) {
            outcome.output.append(buffer, got);
        } else if (got == 0) {
            outcome.outputClosed = true;
            if (reaped)
                break;
            // The child closed it yet runs on: wait for its end alone.
            ::waitpid(child, &outcome.waitStatus, 0);
            outcome.ended = !deadline.hasExpired();
            reaped = true;
            break;
        } else if (errno != EINTR) {
            break;
        }
    }
    ::close(output[0]);

    // What the child started and left running now belongs to this process.
    const auto remaining = [&] {
        QSet<pid_t> running;
        for (const pid_t pid : childrenOfThisProcess()) {
            if (before.contains(pid))
                continue;
            if (::waitpid(pid, nullptr, WNOHANG) == pid)
                continue;
            running.insert(pid);
        }
        return running;
    };
    TestEnvironment::waitUntil([&] { return remaining().isEmpty(); }, 10s);
    for (const pid_t pid : remaining()) {
        outcome.leftovers.append(describe(pid));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    // Their own children come here in turn once they are gone.
    TestEnvironment::waitUntil([&] {
        for (const pid_t pid : remaining()) {
            outcome.leftovers.append(describe(pid));
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        return remaining().isEmpty();
    }, 10s);
    outcome.leftovers.sort();
    return outcome;
}

} // namespace ChildTestRun
