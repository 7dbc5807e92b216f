#include "RegularFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

RegularFile::Result RegularFile::read(const QString &path, qint64 maxBytes)
{
    Result result;
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking, so opening a FIFO without a writer returns at once.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        result.failure = Failure::cannotOpen;
        return result;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        result.failure = Failure::notRegular;
        return result;
    }
    if (info.st_size > maxBytes) {
        ::close(fd);
        result.failure = Failure::tooLarge;
        return result;
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(info.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            result.failure = Failure::readError;
            return result;
        }
        if (got == 0)
            break;
        // The file may grow while it is read.
        if (bytes.size() + got > maxBytes) {
            ::close(fd);
            result.failure = Failure::tooLarge;
            return result;
        }
        bytes.append(buffer, got);
    }
    ::close(fd);
    result.bytes = std::move(bytes);
    return result;
}
