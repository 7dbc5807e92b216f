#include "EnvironmentOverride.h"
#include "LibsecretBackend.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QUuid>

namespace {

QString uniqueAccount()
{
    return QStringLiteral("kelvrin-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

const QString kService = QStringLiteral("com.kelvrin.test");

} // namespace

TEST(LibsecretBackendTest, ItemLifecycleAgainstTheSecretService)
{
    LibsecretBackend backend;
    const QString account = uniqueAccount();

    EXPECT_EQ(backend.lookup(kService, account).status, SecretBackend::Status::NotFound);
    EXPECT_EQ(backend.update(kService, account, "x").status, SecretBackend::Status::NotFound);
    EXPECT_EQ(backend.remove(kService, account).status, SecretBackend::Status::NotFound);

    ASSERT_EQ(backend.add(kService, account, QByteArray("first\0bytes", 11)).status, SecretBackend::Status::Success);
    SecretBackend::Result read = backend.lookup(kService, account);
    ASSERT_EQ(read.status, SecretBackend::Status::Success);
    EXPECT_EQ(read.value, QByteArray("first\0bytes", 11));

    ASSERT_EQ(backend.update(kService, account, "second").status, SecretBackend::Status::Success);
    EXPECT_EQ(backend.lookup(kService, account).value, "second");
    // Another service with the same account is a different item.
    EXPECT_EQ(backend.lookup(kService + QStringLiteral(".other"), account).status, SecretBackend::Status::NotFound);

    EXPECT_EQ(backend.remove(kService, account).status, SecretBackend::Status::Success);
    EXPECT_EQ(backend.lookup(kService, account).status, SecretBackend::Status::NotFound);
}

TEST(LibsecretBackendTest, FailsAtOnceWithoutASessionBus)
{
    EnvironmentOverride address("DBUS_SESSION_BUS_ADDRESS");
    EnvironmentOverride runtime("XDG_RUNTIME_DIR");
    QTemporaryDir emptyRuntime;
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", emptyRuntime.path().toUtf8());
    EXPECT_FALSE(LibsecretBackend::sessionBusAvailable());

    LibsecretBackend backend;
    const QString account = uniqueAccount();
    const SecretBackend::Result read = backend.lookup(kService, account);
    EXPECT_EQ(read.status, SecretBackend::Status::Failed);
    EXPECT_TRUE(read.message.contains(QStringLiteral("D-Bus")));
    EXPECT_EQ(backend.add(kService, account, "v").status, SecretBackend::Status::Failed);
    EXPECT_EQ(backend.update(kService, account, "v").status, SecretBackend::Status::Failed);
    EXPECT_EQ(backend.remove(kService, account).status, SecretBackend::Status::Failed);

    // A bus that would have to be autolaunched counts as none.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "autolaunch:");
    EXPECT_FALSE(LibsecretBackend::sessionBusAvailable());
}
