#include "HotkeyManager.h"
#include "HotkeyTable.h"
#include "PortalHotkeyBackend.h"
#include "PrivateXDisplay.h"
#include "StandInPortal.h"
#include "TestEnvironment.h"
#include "XcbHotkeyBackend.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QList>
#include <QString>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// Records which action ran, with its argument for the depth keys.
struct Recorder
{
    QList<QString> ran;

    HotkeyActions actions()
    {
        HotkeyActions actions;
        actions.onToggle = [this] { ran.append(QStringLiteral("toggle")); };
        actions.onInterviewToggle = [this] { ran.append(QStringLiteral("interview")); };
        actions.onDepthSwitch = [this](DepthLevel level) {
            ran.append(QStringLiteral("depth%1").arg(depthLevelValue(level)));
        };
        actions.onSummaryRequested = [this] { ran.append(QStringLiteral("summary")); };
        actions.onAskScreen = [this] { ran.append(QStringLiteral("screen")); };
        actions.onWhatToSay = [this] { ran.append(QStringLiteral("say")); };
        actions.onFollowUp = [this] { ran.append(QStringLiteral("followUp")); };
        actions.onPanic = [this] { ran.append(QStringLiteral("panic")); };
        actions.onClickThroughToggle = [this] { ran.append(QStringLiteral("clickThrough")); };
        return actions;
    }
};

const QList<QString> kExpectedOrder = {
    QStringLiteral("toggle"), QStringLiteral("interview"), QStringLiteral("depth0"), QStringLiteral("depth1"),
    QStringLiteral("depth2"), QStringLiteral("summary"), QStringLiteral("screen"), QStringLiteral("say"),
    QStringLiteral("followUp"), QStringLiteral("panic"), QStringLiteral("clickThrough"),
};

QString xdotoolKey(const HotkeyBinding &binding)
{
    const QString key = binding.keyName.size() == 1 ? binding.keyName.toLower() : binding.keyName;
    return QStringLiteral("ctrl+alt+") + key;
}

class LogCapture
{
public:
    LogCapture()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            s_lines.append(text);
        });
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    static QStringList s_lines;

private:
    QtMessageHandler m_previous;
};
QStringList LogCapture::s_lines;

class HotkeyManagerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_display = new PrivateXDisplay; }
    static void TearDownTestSuite()
    {
        delete s_display;
        s_display = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_display->isRunning());
        auto backend = std::make_unique<XcbHotkeyBackend>(s_display->name());
        m_backend = backend.get();
        m_manager = std::make_unique<HotkeyManager>(std::move(backend));
    }

    bool press(HotkeyAction action)
    {
        return s_display->xdotool({QStringLiteral("key"), xdotoolKey(HotkeyTable::forAction(action))});
    }

    static PrivateXDisplay *s_display;
    XcbHotkeyBackend *m_backend = nullptr;
    std::unique_ptr<HotkeyManager> m_manager;
    Recorder m_recorder;
};

PrivateXDisplay *HotkeyManagerTest::s_display = nullptr;

TEST_F(HotkeyManagerTest, EveryKeyRunsItsActionAfterThePress)
{
    m_manager->registerHotkeys(m_recorder.actions());
    EXPECT_TRUE(m_manager->isRegistered());
    EXPECT_TRUE(m_manager->registrationFailures().isEmpty());

    // The action never runs inside the backend's own signal.
    qsizetype ranWhenSignalled = -1;
    QObject::connect(m_backend, &GlobalHotkeyBackend::activated, [&] { ranWhenSignalled = m_recorder.ran.size(); });
    for (const HotkeyBinding &binding : HotkeyTable::bindings()) {
        const qsizetype before = m_recorder.ran.size();
        ASSERT_TRUE(press(binding.action));
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return m_recorder.ran.size() > before; }))
            << binding.keycap().toStdString();
        EXPECT_EQ(ranWhenSignalled, before);
    }
    EXPECT_EQ(m_recorder.ran, kExpectedOrder);

    // Registering again after a full success changes nothing.
    Recorder second;
    m_manager->registerHotkeys(second.actions());
    ASSERT_TRUE(press(HotkeyAction::ClickThrough));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return m_recorder.ran.size() == 12; }));
    EXPECT_TRUE(second.ran.isEmpty());
}

TEST_F(HotkeyManagerTest, PanicKeyHeldElsewhereIsReportedLoggedAndRetried)
{
    int screen = 0;
    xcb_connection_t *other = xcb_connect(s_display->name().constData(), &screen);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    const quint8 panicKey = quint8(HotkeyTable::forAction(HotkeyAction::Panic).x11Keycode());
    std::free(xcb_request_check(other, xcb_grab_key_checked(other, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1,
                                                             panicKey, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));

    int changes = 0;
    m_manager->setOnFailuresChanged([&] { ++changes; });
    {
        LogCapture log;
        m_manager->registerHotkeys(m_recorder.actions());
        EXPECT_TRUE(LogCapture::s_lines.contains(QStringLiteral("Some hotkeys failed to register: ids [10]")))
            << LogCapture::s_lines.join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_EQ(m_manager->registrationFailures(), QSet<int>{10});
    EXPECT_FALSE(m_manager->isRegistered());
    EXPECT_EQ(changes, 1);
    // Held by another program, not refused by the desktop.
    EXPECT_TRUE(m_manager->unsupportedIds().isEmpty());

    // The other program lets go (the round trip makes sure the server has
    // done it); registering again retries every key.
    xcb_ungrab_key(other, panicKey, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
    std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
    xcb_disconnect(other);
    m_manager->registerHotkeys(m_recorder.actions());
    EXPECT_TRUE(m_manager->registrationFailures().isEmpty());
    EXPECT_TRUE(m_manager->isRegistered());
    EXPECT_EQ(changes, 2);
    ASSERT_TRUE(press(HotkeyAction::Panic));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !m_recorder.ran.isEmpty(); }));
    EXPECT_EQ(m_recorder.ran, QList<QString>{QStringLiteral("panic")});
}

TEST_F(HotkeyManagerTest, NothingRunsAfterUnregisteringAndAllBindAgain)
{
    m_manager->registerHotkeys(m_recorder.actions());
    m_manager->unregisterHotkeys();
    EXPECT_FALSE(m_manager->isRegistered());

    // A second client can take every key now, and hears them instead.
    XcbHotkeyBackend probe(s_display->name());
    QList<quint32> heard;
    QObject::connect(&probe, &GlobalHotkeyBackend::activated, [&](quint32 id) { heard.append(id); });
    probe.bind(HotkeyTable::bindings());
    ASSERT_TRUE(probe.failures().isEmpty());
    ASSERT_TRUE(press(HotkeyAction::Panic));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !heard.isEmpty(); }));
    EXPECT_TRUE(m_recorder.ran.isEmpty());
    probe.unbindAll();

    m_manager->registerHotkeys(m_recorder.actions());
    EXPECT_TRUE(m_manager->registrationFailures().isEmpty());
    ASSERT_TRUE(press(HotkeyAction::DepthArchitect));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !m_recorder.ran.isEmpty(); }));
    EXPECT_EQ(m_recorder.ran, QList<QString>{QStringLiteral("depth1")});
}

TEST(HotkeyManagerOnWayland, FailuresFollowTheDesktopsAnswer)
{
    StandInPortal portal;
    ASSERT_TRUE(portal.start());
    portal.setHoldsAnswer(true);
    auto backend = std::make_unique<PortalHotkeyBackend>(QDBusConnection::sessionBus(), portal.serviceName());
    backend->setAnswerTimeout(50);
    HotkeyManager manager(std::move(backend));
    QSet<int> unsupported;
    manager.setOnFailuresChanged([&] { unsupported = manager.unsupportedIds(); });

    Recorder recorder;
    manager.registerHotkeys(recorder.actions());
    EXPECT_TRUE(manager.isPending());
    // No answer in time: the desktop is taken to offer no shortcuts, rather
    // than another program holding the keys.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !unsupported.isEmpty(); }));
    EXPECT_EQ(unsupported.size(), 11);
    EXPECT_EQ(manager.registrationFailures().size(), 11);

    // The late answer binds everything.
    portal.answerNow();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return unsupported.isEmpty(); }));
    EXPECT_TRUE(manager.registrationFailures().isEmpty());
    portal.activate(PortalHotkeyBackend::shortcutId(8));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !recorder.ran.isEmpty(); }));
    EXPECT_EQ(recorder.ran, QList<QString>{QStringLiteral("say")});
}

TEST(HotkeyManagerOnWayland, NoPortalMeansNoShortcuts)
{
    StandInPortal neverStarted;
    HotkeyManager manager(
        std::make_unique<PortalHotkeyBackend>(QDBusConnection::sessionBus(), neverStarted.serviceName()));
    Recorder recorder;
    manager.registerHotkeys(recorder.actions());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !manager.registrationFailures().isEmpty(); }));
    EXPECT_EQ(manager.registrationFailures().size(), 11);
    EXPECT_EQ(manager.unsupportedIds().size(), 11);
}

} // namespace
