#pragma once

#include <QString>
#include <QStringList>

// The desktop settings store (dconf) of the test's private bus, pointed at
// this test process's own folders, and the desktop's tools to read it.
namespace PrivateSettingsStore {

// Has the bus start the store in this process's folders and clears it.
void useAndClear();
// Everything the store holds, as `dconf dump /` writes it; empty when nothing.
QString dump();
// Runs a tool (gsettings, dconf) and gives its output; a failure fails the test.
QString run(const QString &program, const QStringList &arguments);

} // namespace PrivateSettingsStore
