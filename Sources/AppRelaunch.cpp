#include "AppRelaunch.h"

#include "KelvrinLogger.h"
#include "UserDefaults.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

int execImage(const QByteArray &program, const QByteArrayList &arguments)
{
    std::vector<char *> argv;
    QByteArrayList copies = arguments;
    for (QByteArray &argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return ::execv(program.constData(), argv.data());
}

} // namespace

QByteArrayList AppRelaunch::ownArguments()
{
    // /proc keeps the arguments exactly as given, which QCoreApplication
    // does not (it removes the ones Qt itself understood).
    QFile cmdline(QStringLiteral("/proc/self/cmdline"));
    QByteArrayList arguments;
    if (cmdline.open(QIODevice::ReadOnly)) {
        QByteArray all = cmdline.readAll();
        if (all.endsWith('\0'))
            all.chop(1);
        arguments = all.split('\0');
    }
    return arguments;
}

void AppRelaunch::closeDescriptorsOnExec()
{
    const QStringList entries = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
    for (const QString &entry : entries) {
        bool ok = false;
        const int fd = entry.toInt(&ok);
        if (!ok || fd <= 2)
            continue;
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0)
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

bool AppRelaunch::hardRelaunch(const Exec &exec)
{
    UserDefaults::standard().sync();
    const QByteArrayList arguments = ownArguments();
    if (arguments.isEmpty())
        return false;
    closeDescriptorsOnExec();
    QString image = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    image.remove(QStringLiteral(" (deleted)"));
    const QByteArray program = QFile::encodeName(image);
    const int result = exec ? exec(program, arguments) : execImage(program, arguments);
    qCWarning(KelvrinLogger::app()) << "Relaunch failed:" << std::strerror(errno) << result;
    return false;
}
