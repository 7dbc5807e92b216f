#include "ProcessDisplay.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

// Every test process runs with its own XDG folders under a temporary root,
// so the real user's settings, secrets folder and data are never touched.
#ifdef KELVRIN_TEST_WINDOW_MANAGER
// Defined by the area that asks for a window manager on the test display.
void kelvrinStartTestWindowManager();
#endif

int main(int argc, char **argv)
{
    // A death test's child runs this main again and ends without returning
    // from it: it works in its parent's folder, which the parent removes.
    const QString inherited = qEnvironmentVariable("KELVRIN_TEST_TMP");
    const bool isDeathTestChild = !inherited.isEmpty() && QDir(inherited).exists();
    std::unique_ptr<QTemporaryDir> owned;
    if (!isDeathTestChild) {
        owned = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kelvrin-test-XXXXXX"));
        if (!owned->isValid())
            return 2;
    }
    const QString rootPath = isDeathTestChild ? inherited : owned->path();
    const QByteArray base = rootPath.toUtf8();
    qputenv("KELVRIN_TEST_TMP", base);
    qputenv("XDG_DATA_HOME", base + "/data");
    qputenv("XDG_CONFIG_HOME", base + "/config");
    qputenv("XDG_CACHE_HOME", base + "/cache");
    QDir().mkpath(rootPath + QStringLiteral("/data"));
    QDir().mkpath(rootPath + QStringLiteral("/config"));
    QDir().mkpath(rootPath + QStringLiteral("/cache"));

    ::testing::InitGoogleTest(&argc, argv);

    std::unique_ptr<QCoreApplication> app;
#ifdef KELVRIN_TEST_GUI
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef KELVRIN_TEST_WINDOW_MANAGER
    // Listing the tests (CTest's discovery) needs no display of its own.
    if (!::testing::GTEST_FLAG(list_tests))
        kelvrinStartTestWindowManager();
#endif
#ifdef KELVRIN_TEST_PRIVATE_DISPLAY
    if (!::testing::GTEST_FLAG(list_tests) && !qEnvironmentVariableIsEmpty("DISPLAY")
        && qgetenv("QT_QPA_PLATFORM") != "offscreen")
        ProcessDisplay::start();
#endif
#ifdef KELVRIN_TEST_PLATFORM_THEME
    // The area runs under this platform theme, as the desktop would choose it.
    qputenv("QT_QPA_PLATFORMTHEME", KELVRIN_TEST_PLATFORM_THEME);
#endif
    app = std::make_unique<QApplication>(argc, argv);
#else
    app = std::make_unique<QCoreApplication>(argc, argv);
#endif
    QCoreApplication::setOrganizationName(QStringLiteral("KelvrinTests"));
    QCoreApplication::setApplicationName(QStringLiteral("KelvrinTests"));
    const int result = RUN_ALL_TESTS();
    // Work a test left queued on its last turn (a coroutine's resume after its
    // cancellation, a deferred deletion) runs before the application goes, as
    // it would in the running app; left in the queue, its memory would be
    // reported as leaked.
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return result;
}
