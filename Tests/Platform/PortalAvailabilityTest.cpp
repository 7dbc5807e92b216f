#include "PortalAvailability.h"
#include "PrivateSessionBus.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

const QString portalName = QStringLiteral("org.freedesktop.portal.Desktop");

TEST(PortalAvailability, RunningOrStartablePortalsCountOthersDoNot)
{
    struct Row
    {
        const char *name;
        QString running;
        QStringList startable;
        bool available;
    };
    const Row rows[] = {
        {"the portal runs", portalName, {}, true},
        {"the bus starts it on the first call", QString(), {portalName}, true},
        {"neither", QString(), {}, false},
        {"only other services", QStringLiteral("org.kelvrin.test.Other"), {QStringLiteral("org.kelvrin.test.Startable")},
         false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        PrivateSessionBus bus(row.startable);
        QString reason;
        ASSERT_TRUE(bus.start(&reason)) << reason.toStdString();
        if (!row.running.isEmpty()) {
            ASSERT_TRUE(bus.connect(QStringLiteral("service")).registerService(row.running));
        }

        PortalAvailability availability(bus.connect(QStringLiteral("app")), portalName);
        QSignalSpy answered(&availability, &PortalAvailability::answered);
        availability.refresh();
        ASSERT_TRUE(answered.wait(20'000));
        EXPECT_TRUE(availability.hasAnswer());
        EXPECT_EQ(availability.isAvailable(), row.available);
    }
}

TEST(PortalAvailability, NoBusMeansNoPortalAtOnce)
{
    PortalAvailability availability(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/kelvrin-bus"), QStringLiteral("nobus")),
        portalName);
    availability.refresh();
    EXPECT_TRUE(availability.hasAnswer());
    EXPECT_FALSE(availability.isAvailable());
    QDBusConnection::disconnectFromBus(QStringLiteral("nobus"));
}

} // namespace
