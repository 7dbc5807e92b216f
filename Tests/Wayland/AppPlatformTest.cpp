// The kelvrin program started on a Wayland desktop (headless sway with
// XWayland) where Qt's Wayland platform is installed, as any other Qt program
// may bring it in. The overlay must still place itself and stay on top,
// which only X11 allows: the app runs on XWayland unless the user asks for
// Wayland, and then it says what does not work.
#include "DisplaySession.h"
#include "ProcessTie.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSize>
#include <QTemporaryDir>

#include <optional>

using namespace std::chrono_literals;

namespace {

struct ShownWindow
{
    QString name;
    QString shell; // "xwayland" or "xdg_shell"
    bool floating = false;
    QString appId;
    QSize size;
};

void collectWindows(const QJsonObject &node, qint64 pid, bool floating, QList<ShownWindow> &found)
{
    if (node.value(QStringLiteral("pid")).toInteger() == pid) {
        const QJsonObject rect = node.value(QStringLiteral("window_rect")).toObject();
        found.append({node.value(QStringLiteral("name")).toString(), node.value(QStringLiteral("shell")).toString(),
                      floating, node.value(QStringLiteral("app_id")).toString(),
                      QSize(rect.value(QStringLiteral("width")).toInt(), rect.value(QStringLiteral("height")).toInt())});
    }
    for (const QJsonValue child : node.value(QStringLiteral("nodes")).toArray())
        collectWindows(child.toObject(), pid, floating, found);
    for (const QJsonValue child : node.value(QStringLiteral("floating_nodes")).toArray())
        collectWindows(child.toObject(), pid, true, found);
}

class AppPlatform : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(DisplaySession::isWaylandSession()) << "runs in the headless Wayland session of its wrapper";
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("SWAYSOCK"));
        ASSERT_TRUE(m_home.isValid());
        // A returning user: the panel comes up alone, without the welcome window.
        QSettings(m_home.filePath(QStringLiteral("config/com.kelvrin.app.ini")), QSettings::IniFormat)
            .setValue(QStringLiteral("didCompleteOnboarding"), true);
        ASSERT_TRUE(QDir().mkpath(m_home.filePath(QStringLiteral("runtime"))));
        QFile::setPermissions(m_home.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void TearDown() override
    {
        if (m_app.state() != QProcess::NotRunning) {
            m_app.terminate();
            if (!m_app.waitForFinished(10'000))
                m_app.kill();
            m_app.waitForFinished(5000);
        }
    }

    // The desktop's session as the user's terminal has it, with the
    // platform variable as given (none: unset).
    void start(const std::optional<QString> &platform)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (platform)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), *platform);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("KELVRIN_SECRET_PREFIX"), QStringLiteral("wayland-test-"));
        for (const char *name : {"KELVRIN_BACKEND_URL", "KELVRIN_AUTH_URL", "KELVRIN_UPDATE_FEED_URL",
                                 "KELVRIN_NEWS_RSS_URL", "KELVRIN_SEC_SEARCH_URL"})
            environment.insert(QString::fromLatin1(name), QStringLiteral("http://127.0.0.1:9"));
        environment.insert(QStringLiteral("KELVRIN_REALTIME_URL"), QStringLiteral("ws://127.0.0.1:9"));
        m_app.setProcessEnvironment(environment);
        m_app.setProcessChannelMode(QProcess::MergedChannels);
        ProcessTie::toThisProcess(m_app);
        m_app.start(QStringLiteral(KELVRIN_APP_PATH), {});
        ASSERT_TRUE(m_app.waitForStarted(10'000));
    }

    QList<ShownWindow> windows()
    {
        QProcess sway;
        sway.start(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree"), QStringLiteral("-r")});
        if (!sway.waitForFinished(10'000))
            return {};
        QList<ShownWindow> found;
        collectWindows(QJsonDocument::fromJson(sway.readAllStandardOutput()).object(), m_app.processId(), false, found);
        return found;
    }

    std::optional<ShownWindow> panel()
    {
        std::optional<ShownWindow> shown;
        TestEnvironment::waitUntil([&] {
            for (const ShownWindow &window : windows()) {
                if (window.name == QStringLiteral("Kelvrin"))
                    shown = window;
            }
            return shown.has_value() || m_app.state() == QProcess::NotRunning;
        }, 30s);
        return shown;
    }

    QString output()
    {
        m_said += QString::fromUtf8(m_app.readAll());
        return m_said;
    }

    QTemporaryDir m_home;
    QProcess m_app;
    QString m_said;
};

// Unset, or set to nothing (which Qt reads as no choice, and then picks
// Wayland in a Wayland session).
TEST_F(AppPlatform, WithoutAChoiceThePanelRunsOnXWaylandAndFloatsAboveTheDesktop)
{
    for (const std::optional<QString> &platform : {std::optional<QString>(), std::optional<QString>(QString())}) {
        SCOPED_TRACE(platform ? "QT_QPA_PLATFORM set to nothing" : "QT_QPA_PLATFORM unset");
        start(platform);
        const std::optional<ShownWindow> shown = panel();
        ASSERT_TRUE(shown) << output().toStdString();
        EXPECT_EQ(shown->shell, QStringLiteral("xwayland"));
        EXPECT_TRUE(shown->floating) << "not tiled like an ordinary window";
        EXPECT_FALSE(output().contains(QStringLiteral("Kelvrin runs on Wayland itself")));
        TearDown();
        m_said.clear();
    }
}

// The compositor tiles the panel as an ordinary window: the app says what
// does not work and how to float it, and the tile's size, which neither the
// app nor the user chose, is never kept for the next start.
TEST_F(AppPlatform, WhenTheUserAsksForWaylandTheAppSaysWhatDoesNotWork)
{
    start(QStringLiteral("wayland"));
    const std::optional<ShownWindow> shown = panel();
    ASSERT_TRUE(shown) << output().toStdString();
    EXPECT_EQ(shown->shell, QStringLiteral("xdg_shell"));
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return output().contains(DisplaySession::nativeWaylandLimitsText()); }))
        << output().toStdString();
    // The rule the text gives names the app as the compositor knows it.
    EXPECT_TRUE(DisplaySession::nativeWaylandLimitsText().contains(QStringLiteral("app_id=\"%1\"").arg(shown->appId)))
        << shown->appId.toStdString();
    EXPECT_FALSE(shown->floating);

    // A size is kept a moment after the resize that brings it: none comes,
    // nor when the app quits in order.
    const auto stored = [&] {
        const QSettings settings(m_home.filePath(QStringLiteral("config/com.kelvrin.app.ini")), QSettings::IniFormat);
        // The panel's frame as the app keeps it (OverlayWindow::expandedFrameKey()).
        return settings.value(QStringLiteral("OverlayExpandedFrame")).toString();
    };
    EXPECT_FALSE(TestEnvironment::waitUntil([&] { return !stored().isEmpty(); }, 3s)) << stored().toStdString();
    m_app.terminate();
    ASSERT_TRUE(m_app.waitForFinished(20'000));
    EXPECT_TRUE(stored().isEmpty()) << stored().toStdString();
}

} // namespace
