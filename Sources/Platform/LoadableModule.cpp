#include "LoadableModule.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>

#include <mutex>

namespace {

Q_LOGGING_CATEGORY(lcModule, "com.kelvrin.app.module", QtInfoMsg)

std::mutex &searchMutex()
{
    static std::mutex mutex;
    return mutex;
}

QStringList &overriddenDirectories()
{
    static QStringList directories;
    return directories;
}

QString executableDirectory()
{
    // The kernel's link is right even before (or without) a QCoreApplication.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

} // namespace

QStringList LoadableModule::searchDirectories()
{
    {
        std::lock_guard lock(searchMutex());
        if (!overriddenDirectories().isEmpty())
            return overriddenDirectories();
    }
    return installedDirectories();
}

QStringList LoadableModule::installedDirectories()
{
    // Both from the executable's own folder, never from the current one.
    const QString beside = executableDirectory();
    if (beside.isEmpty())
        return {};
    const QString installed =
        QDir::cleanPath(beside + QLatin1Char('/') + QStringLiteral(KELVRIN_MODULE_DIR_FROM_BIN));
    if (installed == beside)
        return {beside};
    return {beside, installed};
}

void LoadableModule::setSearchDirectories(const QStringList &directories)
{
    std::lock_guard lock(searchMutex());
    overriddenDirectories() = directories;
}

LoadableModule::Entry LoadableModule::resolve(const QString &name, const char *symbol)
{
    const QString fileName = name + QStringLiteral(".so");
    QString path;
    for (const QString &directory : searchDirectories()) {
        const QString candidate = QDir(directory).filePath(fileName);
        if (QFileInfo(candidate).isFile()) {
            path = candidate;
            break;
        }
    }
    Entry entry;
    if (path.isEmpty()) {
        qCWarning(lcModule, "Module %s not found in %s", qPrintable(fileName),
                  qPrintable(searchDirectories().join(QStringLiteral(", "))));
        entry.missing = true;
        entry.error = QStringLiteral("%1 is not installed").arg(fileName);
        return entry;
    }
    // QLibrary counts loads per file: a second resolve of the same module finds
    // it loaded. It is never unloaded, since objects it made may still live.
    QLibrary library(path);
    if (!library.load()) {
        qCWarning(lcModule, "Module %s could not be loaded: %s", qPrintable(path), qPrintable(library.errorString()));
        entry.error = QStringLiteral("%1 could not be loaded (%2)").arg(fileName, library.errorString());
        return entry;
    }
    entry.function = reinterpret_cast<void *>(library.resolve(symbol));
    if (!entry.function) {
        qCWarning(lcModule, "Module %s has no entry point %s", qPrintable(path), symbol);
        entry.error = QStringLiteral("%1 is not the version this app needs").arg(fileName);
    }
    return entry;
}
