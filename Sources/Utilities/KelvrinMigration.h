#pragma once

#include <QString>

// The application's data folder and the one-time move from the legacy
// installation.
class KelvrinMigration
{
public:
    // "Kelvrin" under the XDG data home ($XDG_DATA_HOME, else ~/.local/share,
    // as DataFolderLocation reads them), by its canonical path. When it is
    // missing and the legacy "Bramblewick" folder beside it exists, the legacy
    // folder is moved into its place; the folder is then created if needed,
    // owner-only (0700). Failures are ignored: callers meet them when they
    // open files.
    static QString applicationSupportDirectory();

    // Runs the legacy settings and secrets move once per installation, on the
    // standard user defaults and the secret store (see LegacyMigration): the
    // settings before it returns, the secrets queued on the keyring ahead of
    // every later keyring call.
    static void runIfNeeded();
};
