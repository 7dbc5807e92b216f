#pragma once

#include <QString>

class QProcess;

// Helper programs of ours that run work the app must be able to stop at any
// moment (a library that cannot be interrupted inside its work): found where
// the modules are, started under a memory limit, and ended with the app.
class HelperProcess
{
public:
    HelperProcess() = delete;

    // The program's path, or empty when it is not installed. Looked for in
    // LoadableModule::installedDirectories().
    static QString locate(const QString &name);

    // Call before start(): the child gets at most `addressSpaceBytes` of
    // address space (0: no limit), inherits none of the app's descriptors
    // past standard input, output and error, and is killed when the app
    // ends, however it ends.
    static void confine(QProcess &process, qint64 addressSpaceBytes);

    // False in a build whose sanitizer reserves far more address space than
    // any limit allows: there confine() sets no limit.
    static bool canLimitMemory();
};
