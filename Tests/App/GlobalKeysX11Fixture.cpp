#include "GlobalKeysX11Fixture.h"

#include "HotkeyManager.h"
#include "XcbHotkeyBackend.h"

#include <QStandardPaths>

void GlobalKeysX11Fixture::SetUp()
{
    ShellX11Fixture::SetUp();
    if (IsSkipped())
        return;
    if (QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
        GTEST_SKIP() << "needs xwininfo (scripts/setup.sh --tests installs it)";
}

AppDelegate &GlobalKeysX11Fixture::launchWithGlobalKeys(const std::function<void(AppDelegate::Options &)> &configure)
{
    AppDelegate &app = makeApp([this, &configure](AppDelegate::Options &options) {
        auto keys = std::make_unique<XcbHotkeyBackend>(qgetenv("DISPLAY"));
        m_keys = keys.get();
        options.hotkeys = std::make_unique<HotkeyManager>(std::move(keys));
        if (configure)
            configure(options);
    });
    app.launch();
    return app;
}
