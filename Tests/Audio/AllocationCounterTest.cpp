// The allocation counter that the real-time tests rely on: it sees every form
// of operator new, and each block goes back through the delete that matches
// how it was made (under AddressSanitizer a mismatch ends the test).
#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <new>

namespace {

struct alignas(64) CacheLine
{
    char bytes[64];
};

// Kept from the optimiser, which may drop a new paired with its delete.
template<typename T>
T *kept(T *p)
{
    static void *volatile sink;
    sink = p;
    return static_cast<T *>(sink);
}

} // namespace

TEST(AllocationCounter, CountsEveryFormOfNew)
{
    AllocationCounter counter;
    delete kept(new int(1));
    delete[] kept(new int[4]);
    delete kept(new (std::nothrow) int(2));
    delete[] kept(new (std::nothrow) int[4]);
    delete kept(new CacheLine);
    delete[] kept(new CacheLine[2]);
    delete kept(new (std::nothrow) CacheLine);
    delete[] kept(new (std::nothrow) CacheLine[2]);
    EXPECT_EQ(counter.count(), 8u);
}

// Qt's JSON parser allocates with new (std::nothrow) and frees with delete.
TEST(AllocationCounter, LibrariesThatAllocateWithoutThrowingFreeThroughIt)
{
    const QJsonDocument document = QJsonDocument::fromJson(
        R"([{"id": 31, "info": {"props": {"node.name": "speakers"}}}, {"id": 40, "info": null}])");
    ASSERT_TRUE(document.isArray());
    EXPECT_EQ(document.array().at(0)[QStringLiteral("info")][QStringLiteral("props")][QStringLiteral("node.name")],
              QStringLiteral("speakers"));
}
