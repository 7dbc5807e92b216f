#include "HelperProcess.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A helper runs documents from outside; it must hold none of the app's
// descriptors (the instance lock, the hand-over socket, audio streams): a
// helper that lives on for a moment after the app would keep them alive.
TEST(HelperProcessTest, AConfinedChildInheritsNoneOfTheAppsDescriptors)
{
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0); // opened without close-on-exec, as some libraries do
    const int inheritable = ::fcntl(pipeEnds[0], F_DUPFD, 200);
    ASSERT_GE(inheritable, 200);
    ASSERT_EQ(::fcntl(inheritable, F_GETFD) & FD_CLOEXEC, 0);

    QProcess child;
    HelperProcess::confine(child, 0);
    child.start(QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("ls /proc/self/fd; if test -e /proc/self/fd/%1; then echo inherited; fi").arg(inheritable)});
    ASSERT_TRUE(child.waitForFinished(30'000));
    const QString listing = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_FALSE(listing.contains(QStringLiteral("inherited"))) << listing.toStdString();

    // The app's own copy stays open.
    EXPECT_NE(::fcntl(inheritable, F_GETFD), -1);
    ::close(inheritable);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

} // namespace
