#include "HotkeyTable.h"
#include "PortalHotkeyBackend.h"
#include "StandInPortal.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QSignalSpy>

#include <memory>

namespace {

using Failure = GlobalHotkeyBackend::Failure;

GlobalHotkeyBackend::Failures unsupported(const QList<quint32> &ids)
{
    GlobalHotkeyBackend::Failures failures;
    for (quint32 id : ids)
        failures.insert(id, Failure::Unsupported);
    return failures;
}

QList<quint32> allIds()
{
    QList<quint32> ids;
    for (const HotkeyBinding &binding : HotkeyTable::bindings())
        ids.append(binding.id);
    return ids;
}

class PortalHotkeyBackendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "tests run on a private session bus";
        // Tests beside this one share the bus: every portal has a name of its own.
        m_portal = std::make_unique<StandInPortal>();
        m_backend = std::make_unique<PortalHotkeyBackend>(QDBusConnection::sessionBus(), m_portal->serviceName());
        QObject::connect(m_backend.get(), &GlobalHotkeyBackend::activated, [this](quint32 id) { m_pressed.append(id); });
    }

    void TearDown() override
    {
        m_backend.reset();
        m_portal.reset();
    }

    void startPortal() { ASSERT_TRUE(m_portal->start()); }

    // Binds the table and waits for the desktop's answer.
    void bindAndSettle()
    {
        QSignalSpy settled(m_backend.get(), &GlobalHotkeyBackend::failuresChanged);
        m_backend->bind(HotkeyTable::bindings());
        EXPECT_TRUE(m_backend->isPending());
        ASSERT_TRUE(settled.wait(5000));
        EXPECT_FALSE(m_backend->isPending());
    }

    std::unique_ptr<StandInPortal> m_portal;
    std::unique_ptr<PortalHotkeyBackend> m_backend;
    QList<quint32> m_pressed;
};

TEST_F(PortalHotkeyBackendTest, BindsEveryKeyAndHearsPresses)
{
    startPortal();
    bindAndSettle();
    EXPECT_TRUE(m_backend->failures().isEmpty());
    EXPECT_EQ(m_portal->requestedIds().size(), 11);
    EXPECT_EQ(m_portal->requestedTriggers().at(9), QStringLiteral("CTRL+ALT+e"));
    EXPECT_EQ(m_portal->requestedTriggers().at(7), QStringLiteral("CTRL+ALT+Return"));

    m_portal->activate(PortalHotkeyBackend::shortcutId(10));
    m_portal->deactivate(PortalHotkeyBackend::shortcutId(10));
    m_portal->activate(PortalHotkeyBackend::shortcutId(4));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return m_pressed.size() == 2; }));
    EXPECT_EQ(m_pressed, (QList<quint32>{10, 4}));
}

TEST_F(PortalHotkeyBackendTest, HeldKeyActsOnce)
{
    startPortal();
    bindAndSettle();
    const QString toggle = PortalHotkeyBackend::shortcutId(1);
    m_portal->activate(toggle);
    m_portal->activate(toggle);
    m_portal->activate(toggle);
    m_portal->deactivate(toggle);
    m_portal->activate(toggle);
    // A different key after them marks the end of what was sent.
    m_portal->activate(PortalHotkeyBackend::shortcutId(11));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return m_pressed.contains(11u); }));
    EXPECT_EQ(m_pressed, (QList<quint32>{1, 1, 11}));
}

TEST_F(PortalHotkeyBackendTest, KeyPressesFromAnotherProgramAreIgnored)
{
    startPortal();
    bindAndSettle();
    const QString name = QStringLiteral("hotkey-impostor");
    QDBusConnection impostor = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    QDBusMessage fake = QDBusMessage::createSignal(PortalHotkeyBackend::objectPath(),
                                                   PortalHotkeyBackend::interfaceName(), QStringLiteral("Activated"));
    fake << QVariant::fromValue(QDBusObjectPath(m_portal->sessionPath())) << PortalHotkeyBackend::shortcutId(10)
         << quint64(0) << QVariantMap();
    ASSERT_TRUE(impostor.send(fake));
    // A round trip: the bus has passed the fake on before the real press goes out.
    impostor.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                 QStringLiteral("/org/freedesktop/DBus"),
                                                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    QDBusConnection::disconnectFromBus(name);

    m_portal->activate(PortalHotkeyBackend::shortcutId(1));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !m_pressed.isEmpty(); }));
    EXPECT_EQ(m_pressed, QList<quint32>{1});
}

TEST_F(PortalHotkeyBackendTest, RefusedKeysFailAsUnsupported)
{
    startPortal();
    m_portal->setRefusedIds({PortalHotkeyBackend::shortcutId(10), PortalHotkeyBackend::shortcutId(11)});
    bindAndSettle();
    EXPECT_EQ(m_backend->failures(), unsupported({10, 11}));

    // A refused key is not heard even if the desktop sends it.
    m_portal->activate(PortalHotkeyBackend::shortcutId(10));
    m_portal->activate(PortalHotkeyBackend::shortcutId(1));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !m_pressed.isEmpty(); }));
    EXPECT_EQ(m_pressed, QList<quint32>{1});
}

TEST_F(PortalHotkeyBackendTest, DismissedRequestFailsEveryKey)
{
    startPortal();
    m_portal->setRefusesAll(true);
    bindAndSettle();
    EXPECT_EQ(m_backend->failures(), unsupported(allIds()));
}

TEST_F(PortalHotkeyBackendTest, WithoutPortalEveryKeyFails)
{
    bindAndSettle();
    EXPECT_EQ(m_backend->failures(), unsupported(allIds()));
}

TEST_F(PortalHotkeyBackendTest, LateAnswerStillCounts)
{
    startPortal();
    m_portal->setHoldsAnswer(true);
    m_backend->setAnswerTimeout(50);
    bindAndSettle();
    // No answer in time: nothing is bound as far as the user can tell.
    EXPECT_EQ(m_backend->failures(), unsupported(allIds()));

    QSignalSpy changed(m_backend.get(), &GlobalHotkeyBackend::failuresChanged);
    m_portal->answerNow();
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_TRUE(m_backend->failures().isEmpty());

    // The user takes a key away in the desktop's settings later.
    QStringList remaining;
    for (quint32 id : allIds()) {
        if (id != 10)
            remaining.append(PortalHotkeyBackend::shortcutId(id));
    }
    m_portal->changeBoundTo(remaining);
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(m_backend->failures(), unsupported({10}));
}

TEST_F(PortalHotkeyBackendTest, UnbindingClosesTheSession)
{
    startPortal();
    bindAndSettle();
    m_backend->unbindAll();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return m_portal->closedSessions() == 1; }));

    // Binding again opens a new session that hears presses again.
    bindAndSettle();
    EXPECT_TRUE(m_backend->failures().isEmpty());
    m_portal->activate(PortalHotkeyBackend::shortcutId(3));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !m_pressed.isEmpty(); }));
    EXPECT_EQ(m_pressed, QList<quint32>{3});
}

} // namespace
