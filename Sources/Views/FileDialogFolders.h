#pragma once

#include <QString>

class QFileDialog;
class UserDefaults;

// Where the app's file dialogs open: in the folder where the user last chose
// a file (imports and exports each keep their own), else in the Documents
// folder, else in the home folder; never wherever the app was started from.
class FileDialogFolders
{
public:
    enum class Purpose { Open, Save };

    FileDialogFolders() = delete;

    // The folder a dialog of this purpose opens in; a remembered folder that
    // is gone no longer counts.
    static QString startFolder(Purpose purpose, const UserDefaults &defaults);
    // Keeps the folder of the file the user chose.
    static void remember(Purpose purpose, const QString &chosenFile, UserDefaults &defaults);

    // Opens the dialog in its start folder, with the suggested name (if any)
    // filled in there, and keeps the folder of the file the user chooses.
    static void prepare(QFileDialog *dialog, Purpose purpose, const QString &suggestedName = {});
};
