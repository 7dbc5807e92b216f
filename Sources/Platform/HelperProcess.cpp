#include "HelperProcess.h"

#include "LoadableModule.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

QString HelperProcess::locate(const QString &name)
{
    for (const QString &directory : LoadableModule::installedDirectories()) {
        const QFileInfo candidate(QDir(directory).filePath(name));
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.absoluteFilePath();
    }
    return QString();
}

bool HelperProcess::canLimitMemory()
{
#if defined(__SANITIZE_ADDRESS__)
    return false;
#else
    return true;
#endif
}

void HelperProcess::confine(QProcess &process, qint64 addressSpaceBytes)
{
    const pid_t parent = getpid();
    const rlim_t limit = (addressSpaceBytes > 0 && canLimitMemory()) ? rlim_t(addressSpaceBytes) : RLIM_INFINITY;
    // Runs in the child between fork and exec: system calls only.
    process.setChildProcessModifier([parent, limit] {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The app may have ended before the line above took effect.
        if (getppid() != parent)
            _exit(127);
        if (limit != RLIM_INFINITY) {
            const rlimit memory{limit, limit};
            setrlimit(RLIMIT_AS, &memory);
        }
    });
}
