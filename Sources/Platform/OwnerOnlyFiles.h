#pragma once

#include <QString>

// The user's files are the user's alone: folders the app creates are 0700,
// its files 0600, and what earlier versions left wider is narrowed. Modes
// that are already narrower are kept. Links are never followed.
class OwnerOnlyFiles
{
public:
    // Creates the folder and any missing parent, each new one 0700; an
    // existing folder is left as it is. The path is resolved as
    // DataFolderLocation::canonical() resolves it (a link, then ".."), so the
    // folder made is the one that name reaches. True when the folder exists
    // afterwards.
    static bool makeFolder(const QString &path);

    // Creates an empty file 0600 in an existing folder when the path is free;
    // an existing file is narrowed as by restrict(). True when the file exists
    // and is owner-only afterwards.
    static bool prepareFile(const QString &path);

    // Takes group and others' access away from a file or folder. True when the
    // path is missing or owner-only afterwards.
    static bool restrict(const QString &path);

    // restrict() on the folder and everything under it, down to a bounded depth.
    static void restrictTree(const QString &folder);
};
