#include "OnboardingModel.h"
#include "PortalScreenGrabber.h"
#include "PortalScreenshot.h"
#include "PrivateSessionBus.h"
#include "SystemPermissionProbe.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>

using namespace std::chrono_literals;

namespace {

// Far below the bus's own 25 s timeout: an answer given at once takes
// milliseconds, one that waited for the bus takes the whole timeout.
constexpr qint64 waitedForTheBusMs = 5000;

class OnboardingScreenCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString reason;
        ASSERT_TRUE(bus.start(&reason)) << reason.toStdString();
        portal = bus.connect(QStringLiteral("portal"));
        app = bus.connect(QStringLiteral("app"));
        ASSERT_TRUE(portal.isConnected() && app.isConnected());
    }

    PrivateSessionBus bus;
    QDBusConnection portal{QString()};
    QDBusConnection app{QString()};
};

TEST_F(OnboardingScreenCheck, AHungBusDoesNotHoldTheWelcomeWindowAndItsAnswerStillArrives)
{
    ASSERT_TRUE(portal.registerService(PortalScreenshot::serviceName()));
    bus.freeze();

    QElapsedTimer timer;
    timer.start();
    SystemPermissionProbe probe(nullptr, std::make_shared<PortalScreenGrabber>(app));
    OnboardingModel model(probe, true, nullptr);
    EXPECT_LT(timer.elapsed(), waitedForTheBusMs);
    EXPECT_FALSE(model.screenRow().granted);

    // Nothing polls here (the window is not shown): the answer is passed on as it comes.
    QSignalSpy changed(&model, &OnboardingModel::statusChanged);
    bus.thaw();
    ASSERT_TRUE(changed.wait(20'000));
    EXPECT_TRUE(model.screenRow().granted);
}

TEST_F(OnboardingScreenCheck, APortalThatGoesAwayIsNoticedOnTheNextCheck)
{
    ASSERT_TRUE(portal.registerService(PortalScreenshot::serviceName()));
    PortalScreenGrabber grabber(app);
    int told = 0;
    grabber.setCaptureChangedHandler([&] { ++told; });
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return grabber.canCapture(); }, 20s));
    EXPECT_EQ(told, 1);

    ASSERT_TRUE(portal.unregisterService(PortalScreenshot::serviceName()));
    // The last answer stands until the bus has given a new one; each look
    // (the welcome window's poll) asks again when no question is out.
    EXPECT_TRUE(grabber.canCapture());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !grabber.canCapture(); }, 20s));
    EXPECT_EQ(told, 2);
}

} // namespace
