#include "AppDelegate.h"
#include "AppModel.h"
#include "NullUpdater.h"
#include "OverlayWindow.h"
#include "SingleInstance.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <functional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

// Sleeps in the event loop between events, as the app does: the app's
// wake-up on the request is part of the figure, and no spinning thread takes
// the cores the command needs to start.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QTimer wake;
    wake.start(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace

// The panic hide as a desktop's own shortcut sends it: from the start of the
// "kelvrin --action panic" process to the app's overlay hidden. The real
// program starts (loader and all), finds the app's socket, and the app runs
// its whole panic hide (the delegate's, as the hot key runs it) before it
// answers. The goal is 50 ms.
static void Shell_PanicFromTheCommandLine(benchmark::State &state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("com.kelvrin.*=false\nkelvrin.*=false"));
    QTemporaryDir folder;
    const QString data = folder.filePath(QStringLiteral("data"));
    const QString runtime = folder.filePath(QStringLiteral("runtime"));
    QDir().mkpath(data + QStringLiteral("/Kelvrin"));
    QDir().mkpath(runtime);
    ::chmod(QFile::encodeName(runtime).constData(), 0700);

    AppDelegate::Options options;
    options.databasePath = folder.filePath(QStringLiteral("bench.db"));
    options.secretKeyPrefix = QStringLiteral("bench-");
    options.startsAutomatically = false;
    options.updater = std::make_unique<NullUpdater>();
    AppDelegate delegate(std::move(options));
    delegate.launch();
    SingleInstance instance(data + QStringLiteral("/Kelvrin"), runtime);
    if (instance.acquire() != SingleInstance::Outcome::Primary) {
        state.SkipWithError("the bench's app could not take its folder");
        return;
    }
    instance.setOnActionRequested([&delegate](HotkeyAction action) { delegate.runHotkeyAction(action); });
    OverlayWindow *overlay = delegate.overlayWindow();
    if (!overlay) {
        state.SkipWithError("no overlay");
        return;
    }

    // The command's environment: this one, with the bench app's folders.
    std::vector<QByteArray> variables;
    for (char **entry = environ; *entry; ++entry) {
        const QByteArray variable(*entry);
        if (!variable.startsWith("XDG_DATA_HOME=") && !variable.startsWith("XDG_RUNTIME_DIR="))
            variables.push_back(variable);
    }
    variables.push_back("XDG_DATA_HOME=" + QFile::encodeName(data));
    variables.push_back("XDG_RUNTIME_DIR=" + QFile::encodeName(runtime));
    std::vector<char *> envp;
    for (QByteArray &variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    QByteArray program = KELVRIN_APP_PATH;
    QByteArray action = "--action";
    QByteArray panic = "panic";
    char *argv[] = {program.data(), action.data(), panic.data(), nullptr};

    for (auto _ : state) {
        delegate.model().setIsOverlayVisible(true);
        if (!waitFor([&] { return overlay->isVisible(); }, 10'000)) {
            state.SkipWithError("the overlay did not show");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        pid_t child = 0;
        if (::posix_spawn(&child, program.constData(), nullptr, nullptr, argv, envp.data()) != 0) {
            state.SkipWithError("cannot start the command");
            return;
        }
        const bool hidden = waitFor([&] { return !overlay->isVisible(); }, 10'000);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!hidden || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the command did not hide the overlay");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    }
}
BENCHMARK(Shell_PanicFromTheCommandLine)
    ->Name("Shell/PanicFromTheCommandLine")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);
