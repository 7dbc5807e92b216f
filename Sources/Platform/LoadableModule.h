#pragma once

#include <QString>
#include <QStringList>

// Code that pulls large libraries in for one path only (the PDF reader, the
// on-device speech engine) is built as a module of its own ("<name>.so") and
// loaded the first time that path runs, so every other run is spared those
// libraries. A module stays loaded once loaded.
//
// Modules are looked for beside the executable, then in the module folder of
// the installed tree around it (bin/../lib/kelvrin, or wherever the build
// put the library folder): both found from the executable's own folder, so
// an installed tree that is moved still finds its own, and nothing else. In
// the build tree the modules sit beside the program, or are linked there.
class LoadableModule
{
public:
    LoadableModule() = delete;

    struct Entry
    {
        // The resolved entry point; null when the module is missing or broken.
        void *function = nullptr;
        // Set when function is null: why, in words that complete "…: ".
        QString error;
        // The module was not found at all (as opposed to found but unusable).
        bool missing = false;
    };

    // Loads `name` and resolves `symbol` in it. Safe from any thread.
    static Entry resolve(const QString &name, const char *symbol);

    // The folders looked in, in order.
    static QStringList searchDirectories();
    // Where the modules and helper programs of this program's tree are, in
    // the order above, whatever setSearchDirectories says.
    static QStringList installedDirectories();
    // Replaces the folders looked in (tests); an empty list restores the default.
    static void setSearchDirectories(const QStringList &directories);
};
