#include "HelperProcess.h"

#include "LoadableModule.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <fcntl.h>
#include <linux/close_range.h>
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
        // Descriptors that libraries opened without close-on-exec (the
        // instance lock, sockets, audio streams) must not live on in the
        // helper. Marked rather than closed: QProcess's own pipe to this
        // child has to stay open until the exec.
        if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
            rlimit files{};
            const int last = (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 65536) ? int(files.rlim_cur) : 65536;
            for (int descriptor = 3; descriptor < last; ++descriptor)
                fcntl(descriptor, F_SETFD, FD_CLOEXEC);
        }
    });
}
