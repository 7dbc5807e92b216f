#include "KelvrinMigration.h"

#include "LegacyMigration.h"
#include "OwnerOnlyFiles.h"
#include "UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <memory>

QString KelvrinMigration::applicationSupportDirectory()
{
    const QDir base(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    const QString dataFolder = base.filePath(QStringLiteral("Kelvrin"));
    const QString legacyFolder = base.filePath(QStringLiteral("Bramblewick"));

    // exists() follows links; a dangling link still occupies the name.
    const QFileInfo data(dataFolder);
    if (!data.exists() && !data.isSymLink() && (QFileInfo::exists(legacyFolder) || QFileInfo(legacyFolder).isSymLink()))
        QDir().rename(legacyFolder, dataFolder);
    OwnerOnlyFiles::makeFolder(dataFolder);
    return dataFolder;
}

void KelvrinMigration::runIfNeeded()
{
    // The task keeps the migration object it runs on alive until it ends.
    [](std::shared_ptr<LegacyMigration> migration) -> QCoro::Task<void> { co_await migration->run(); }(
        std::make_shared<LegacyMigration>(UserDefaults::standard(),
                                          [] { return UserDefaults::forDomain(UserDefaults::legacyDomain()); },
                                          UserDefaults::bundleIdentifier()));
}
