#pragma once

#include <QString>

// The authorization file of the X displays that tests start: one random
// cookie for any display number, readable by this user only. A server started
// with -auth on it admits only those who can read the file; without one it
// would admit every local account.
namespace XAuthority {

// Writes a new file with a fresh cookie, 0600. False when it cannot.
bool write(const QString &path);

// The file XAUTHORITY names when it exists (the test services' one), else a
// new one in the test's temporary folder, which XAUTHORITY then names. Empty
// when none can be written.
QString ensure();

} // namespace XAuthority
