#include "HotkeyTable.h"
#include "PortalHotkeyBackend.h"
#include "PortalScreenshot.h"
#include "PrivateSessionBus.h"
#include "StandInPortal.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

using namespace std::chrono_literals;

namespace {

// Far below the bus's own 25 s timeout: work that does not wait on the bus
// takes milliseconds, work that does takes the whole timeout.
constexpr qint64 waitedForTheBusMs = 5000;

// The bus daemon stops answering while the app talks to the desktop's
// portals: the main thread must go on (the panic key acts through it), and
// the work must finish once the bus answers again.
class HungSessionBus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString reason;
        ASSERT_TRUE(bus.start(&reason)) << reason.toStdString();
        app = bus.connect(QStringLiteral("app"));
        ASSERT_TRUE(app.isConnected());
    }

    PrivateSessionBus bus;
    QDBusConnection app{QString()};
};

TEST_F(HungSessionBus, HotKeysAreAskedForWithoutWaitingAndBoundOnceItAnswers)
{
    StandInPortal portal(bus.address());
    ASSERT_TRUE(portal.start());
    bus.freeze();

    QElapsedTimer timer;
    timer.start();
    PortalHotkeyBackend backend(app, portal.serviceName());
    backend.setAnswerTimeout(60'000);
    backend.bind(HotkeyTable::bindings());
    EXPECT_LT(timer.elapsed(), waitedForTheBusMs);
    EXPECT_TRUE(backend.isPending());

    QList<quint32> pressed;
    QObject::connect(&backend, &GlobalHotkeyBackend::activated, [&](quint32 id) { pressed.append(id); });
    bus.thaw();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !backend.isPending(); }, 20s));
    EXPECT_TRUE(backend.failures().isEmpty());
    portal.activate(PortalHotkeyBackend::shortcutId(10));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !pressed.isEmpty(); }, 20s));
    EXPECT_EQ(pressed, QList<quint32>{10});
}

TEST_F(HungSessionBus, AScreenPictureIsAskedForWithoutWaitingAndFailsInWordsOnceItAnswers)
{
    PortalScreenshot shot(app);
    bus.freeze();

    QElapsedTimer timer;
    timer.start();
    QCoro::Task<PortalScreenshot::Outcome> taking = shot.take(20s);
    EXPECT_LT(timer.elapsed(), waitedForTheBusMs);

    bus.thaw();
    // This bus has no portal at all.
    const PortalScreenshot::Outcome outcome = TestEnvironment::runTask(std::move(taking), 30s);
    EXPECT_FALSE(outcome.image.has_value());
    EXPECT_TRUE(outcome.error.value_or(QString()).startsWith(QStringLiteral("this desktop offers no screenshot portal")))
        << outcome.error.value_or(QString()).toStdString();
}

} // namespace
