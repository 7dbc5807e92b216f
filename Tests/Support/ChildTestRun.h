#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>

// Runs one test of this very program in a child process the way CTest runs a
// test, its output into a pipe that the runner reads to its end, and tells
// what the child left behind: CTest waits for every holder of that pipe, so a
// helper that outlives its test stalls the whole run.
namespace ChildTestRun {

struct Outcome
{
    // The child ended within the time given (it is killed otherwise).
    bool ended = false;
    int waitStatus = 0;
    // Every holder of the child's output closed it soon after the child ended.
    bool outputClosed = false;
    QByteArray output;
    // "PID command line" of each process the child started that still ran a
    // while after it ended (ended here afterwards).
    QStringList leftovers;
};

// `test` is a gtest filter naming one test (a disabled one, so that the
// program's own run skips it); `environment` is added to the child's. The
// child gets a temporary folder under this process's own.
Outcome run(const QString &test, const QMap<QString, QString> &environment, std::chrono::seconds timeout);

} // namespace ChildTestRun
