#include "HttpCall.h"
#include "KelvrinAPIClient.h"
#include "SupabaseAuthClient.h"
#include "TestEnvironment.h"
#include "TricklingServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace std::chrono_literals;
using TestEnvironment::runTask;

namespace {

// The text of the error a call ends with.
QString failureOf(const std::function<QCoro::Task<void>()> &call)
{
    try {
        runTask(call(), 5s);
    } catch (const UserFacingError &error) {
        return error.description();
    } catch (const std::runtime_error &error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("<no error>");
}

struct LimitCase
{
    const char *name;
    TricklingServer::Pace pace;
    HttpCallLimits limits;
    QString expected;
};

// A server that keeps an answer coming, slowly or in bulk, never resets the
// idle time-out: only the total time limit and the body cap end the call.
TEST(CallLimitsTest, ABackendOrAuthCallThatNeverEndsIsCutOff)
{
    const QList<LimitCase> cases = {
        {"trickled answer", TricklingServer::Pace::slow,
         HttpCallLimits{.idleTimeout = 2s, .totalTimeout = 300ms, .maxBodyBytes = 1024 * 1024},
         HttpCall::timedOutDescription()},
        {"endless answer", TricklingServer::Pace::flood,
         HttpCallLimits{.idleTimeout = 2s, .totalTimeout = 30s, .maxBodyBytes = 1024 * 1024},
         HttpCall::tooLargeDescription(1024 * 1024)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TricklingServer server(c.pace);
        ASSERT_TRUE(server.listen());

        KelvrinAPIClient backend(server.baseUrl(), nullptr, c.limits);
        EXPECT_EQ(failureOf([&]() -> QCoro::Task<void> {
                      co_await backend.coachingProfile(QStringLiteral("token"));
                  }),
                  c.expected);

        SupabaseAuthClient auth(server.baseUrl(), QStringLiteral("key"), nullptr, c.limits);
        EXPECT_EQ(failureOf(
                      [&]() -> QCoro::Task<void> { co_await auth.refresh(QStringLiteral("refresh")); }),
                  SupabaseAuthError::transport(c.expected).description());

        EXPECT_EQ(server.requestCount(), 2);
        // Both calls closed their connections.
        EXPECT_TRUE(TestEnvironment::waitUntil([&] { return server.openConnections() == 0; }, 5s));
    }
}

} // namespace
