#pragma once

#include <QProcess>

#include <functional>

#include <sys/types.h>

// What a test starts to run beside it (a server, a display, a window manager,
// the app) ends with the test process, however that ends: a failed assertion,
// an exception, an abort, a sanitizer's exit or CTest's kill at its timeout.
// The kernel sends the child SIGTERM when the thread that started it ends, so
// start such children from the main thread.
namespace ProcessTie {

// For a child forked by hand: call it in the child, before exec. A child
// whose parent is already gone ends at once.
void inForkedChild(pid_t parent) noexcept;

// Sets the process's child modifier to tie the child to this process; `alsoInChild`
// runs after (a new session, signal dispositions).
void toThisProcess(QProcess &process, std::function<void()> alsoInChild = {});

} // namespace ProcessTie
