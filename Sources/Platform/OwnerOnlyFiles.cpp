#include "OwnerOnlyFiles.h"

#include "DataFolderLocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t othersAccess = S_IRWXG | S_IRWXO;
// The data folder is flat with a few subfolders; deeper trees are not ours.
constexpr int maxTreeDepth = 8;

bool restrictLocal(const QByteArray &path)
{
    struct stat info = {};
    if (::lstat(path.constData(), &info) != 0)
        return errno == ENOENT;
    if (S_ISLNK(info.st_mode) || (info.st_mode & othersAccess) == 0)
        return true;
    return ::chmod(path.constData(), info.st_mode & (S_IRWXU | S_ISVTX)) == 0;
}

void restrictTreeLocal(const QByteArray &folder, int depth)
{
    restrictLocal(folder);
    if (depth >= maxTreeDepth)
        return;
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray child = folder + '/' + name;
        struct stat info = {};
        if (::lstat(child.constData(), &info) != 0 || S_ISLNK(info.st_mode))
            continue;
        if (S_ISDIR(info.st_mode))
            restrictTreeLocal(child, depth + 1);
        else
            restrictLocal(child);
    }
    ::closedir(dir);
}

// The path as the system reaches it ("L/../x" is x beside the folder the link
// L leads to, not beside L): the folder made and narrowed here is the one
// that every other part of the app names.
QString resolved(const QString &path)
{
    return QFile::decodeName(QByteArray::fromStdString(DataFolderLocation::canonical(QFile::encodeName(path).toStdString())));
}

} // namespace

bool OwnerOnlyFiles::makeFolder(const QString &path)
{
    const QString clean = resolved(path);
    QStringList missing;
    QString current = clean;
    while (!QFileInfo(current).exists() && !QFileInfo(current).isSymLink()) {
        missing.prepend(current);
        const QString parent = QFileInfo(current).absolutePath();
        if (parent == current)
            break;
        current = parent;
    }
    for (const QString &folder : missing) {
        if (::mkdir(QFile::encodeName(folder).constData(), S_IRWXU) != 0 && errno != EEXIST)
            return false;
    }
    return QFileInfo(clean).isDir();
}

bool OwnerOnlyFiles::prepareFile(const QString &path)
{
    const QByteArray local = QFile::encodeName(path);
    const int fd = ::open(local.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    return errno == EEXIST && restrictLocal(local);
}

bool OwnerOnlyFiles::restrict(const QString &path)
{
    return restrictLocal(QFile::encodeName(path));
}

void OwnerOnlyFiles::restrictTree(const QString &folder)
{
    restrictTreeLocal(QFile::encodeName(QDir::cleanPath(folder)), 0);
}
