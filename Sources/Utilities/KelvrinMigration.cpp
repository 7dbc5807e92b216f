#include "KelvrinMigration.h"

#include "DataFolderLocation.h"
#include "LegacyMigration.h"
#include "OwnerOnlyFiles.h"
#include "UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

QString KelvrinMigration::applicationSupportDirectory()
{
    // Worked out as "kelvrin --action" works it out, or the two never meet.
    const QDir base(QString::fromStdString(
        DataFolderLocation::dataHome(qgetenv("XDG_DATA_HOME").constData(), qgetenv("HOME").constData())));
    const QString dataFolder = base.filePath(QStringLiteral("Kelvrin"));
    const QString legacyFolder = base.filePath(QStringLiteral("Bramblewick"));

    // exists() follows links; a dangling link still occupies the name.
    const QFileInfo data(dataFolder);
    if (!data.exists() && !data.isSymLink() && (QFileInfo::exists(legacyFolder) || QFileInfo(legacyFolder).isSymLink()))
        QDir().rename(legacyFolder, dataFolder);
    OwnerOnlyFiles::makeFolder(dataFolder);
    // One folder by one name: a link or ".." in the variables never makes a
    // second spelling that a second app could run on.
    return QFile::decodeName(QByteArray::fromStdString(DataFolderLocation::canonical(QFile::encodeName(dataFolder).toStdString())));
}

void KelvrinMigration::runIfNeeded()
{
    // The task keeps the migration object it runs on alive until it ends.
    [](std::shared_ptr<LegacyMigration> migration) -> QCoro::Task<void> { co_await migration->run(); }(
        std::make_shared<LegacyMigration>(UserDefaults::standard(),
                                          [] { return UserDefaults::forDomain(UserDefaults::legacyDomain()); },
                                          UserDefaults::bundleIdentifier()));
}
