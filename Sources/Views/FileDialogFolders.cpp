#include "FileDialogFolders.h"

#include "UserDefaults.h"
#include "WindowCurtain.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString key(FileDialogFolders::Purpose purpose)
{
    return purpose == FileDialogFolders::Purpose::Open ? QStringLiteral("lastImportFolder")
                                                       : QStringLiteral("lastExportFolder");
}

bool isFolder(const QString &path)
{
    return !path.isEmpty() && QDir::isAbsolutePath(path) && QFileInfo(path).isDir();
}

} // namespace

QString FileDialogFolders::startFolder(Purpose purpose, const UserDefaults &defaults)
{
    const QString remembered = defaults.string(key(purpose)).value_or(QString());
    if (isFolder(remembered))
        return remembered;
    // Without a Documents folder the location names the home folder itself.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (isFolder(documents))
        return documents;
    return QDir::homePath();
}

void FileDialogFolders::remember(Purpose purpose, const QString &chosenFile, UserDefaults &defaults)
{
    if (chosenFile.isEmpty())
        return;
    const QString folder = QFileInfo(chosenFile).absolutePath();
    if (isFolder(folder))
        defaults.setValue(key(purpose), folder);
}

void FileDialogFolders::prepare(QFileDialog *dialog, Purpose purpose, const QString &suggestedName)
{
    // Kept out of screen pictures without leaving the screen, as every window of the app.
    WindowCurtain::prepare(dialog);
    UserDefaults &defaults = UserDefaults::standard();
    dialog->setDirectory(startFolder(purpose, defaults));
    if (!suggestedName.isEmpty())
        dialog->selectFile(suggestedName);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [purpose](const QString &path) { remember(purpose, path, UserDefaults::standard()); });
}
