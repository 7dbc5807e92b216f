#include "DocumentReadJob.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace {

using FileText = DocumentTextImport::FileText;

// Reads that hold their worker until the test lets them go, as a PDF page
// does that cannot be interrupted: given up by their job, they keep running.
class DocumentReadJobTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        m_gate.release(1000);
        EXPECT_TRUE(DocumentReadJob::pool()->waitForDone(10000));
    }

    DocumentReadJob::Read stuck(const QString &text)
    {
        return [this, text](const ReadBudget &) {
            ++m_started;
            m_gate.acquire();
            FileText result;
            result.text = text;
            return result;
        };
    }
    DocumentReadJob::Read quick(const QString &text)
    {
        return [this, text](const ReadBudget &) {
            ++m_started;
            FileText result;
            result.text = text;
            return result;
        };
    }
    static ReadBudget within(std::chrono::milliseconds timeout)
    {
        return ReadBudget(timeout, ReadBudget::defaultMaxPages, ReadBudget::defaultMaxTextChars);
    }
    static bool waitFor(QSignalSpy &spy)
    {
        return TestEnvironment::waitUntil([&] { return spy.count() == 1; }, std::chrono::seconds(10));
    }
    static FileText resultOf(QSignalSpy &spy) { return spy.at(0).at(0).value<FileText>(); }

    QSemaphore m_gate;
    std::atomic_int m_started = 0;
};

} // namespace

TEST_F(DocumentReadJobTest, ReadsOfOneDocumentTakeTurnsAndEachKeepsItsOwnDeadline)
{
    const QString bomb = QStringLiteral("/tmp/bomb.pdf");
    auto first = std::make_unique<DocumentReadJob>(bomb, within(std::chrono::seconds(10)), stuck("first"));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return m_started == 1; }));
    first.reset(); // given up, and still inside its page

    // A retry waits for the earlier read rather than taking a second worker,
    // and gives up at its own deadline.
    DocumentReadJob retry(bomb, within(std::chrono::milliseconds(200)), quick("retry"));
    QSignalSpy retried(&retry, &DocumentReadJob::finished);
    ASSERT_TRUE(waitFor(retried));
    EXPECT_EQ(resultOf(retried).readerError, QStringLiteral("Couldn't read the document: it took too long."));
    EXPECT_EQ(m_started, 1);

    // Another document is read meanwhile.
    DocumentReadJob other(QStringLiteral("/tmp/role.docx"), within(std::chrono::seconds(10)), quick("role"));
    QSignalSpy read(&other, &DocumentReadJob::finished);
    ASSERT_TRUE(waitFor(read));
    EXPECT_EQ(resultOf(read).text, QStringLiteral("role"));

    // The next read of the document starts once the earlier one ends.
    DocumentReadJob last(bomb, within(std::chrono::seconds(10)), quick("fixed"));
    QSignalSpy fixed(&last, &DocumentReadJob::finished);
    QCoreApplication::processEvents();
    EXPECT_EQ(fixed.count(), 0);
    m_gate.release();
    ASSERT_TRUE(waitFor(fixed));
    EXPECT_EQ(resultOf(fixed).text, QStringLiteral("fixed"));
    EXPECT_EQ(m_started, 3);
}

TEST_F(DocumentReadJobTest, WorkersAllHeldByAbandonedReadsRefuseNewWorkAtOnceUntilOneIsFree)
{
    for (int i = 0; i < DocumentReadJob::maxRunningReads; ++i) {
        DocumentReadJob job(QStringLiteral("/tmp/bomb-%1.pdf").arg(i), within(std::chrono::seconds(10)), stuck("bomb"));
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return m_started == i + 1; }));
    }
    QElapsedTimer clock;
    clock.start();
    DocumentReadJob refused(QStringLiteral("/tmp/role.docx"), within(std::chrono::seconds(10)), quick("role"));
    QSignalSpy busy(&refused, &DocumentReadJob::finished);
    ASSERT_TRUE(waitFor(busy));
    EXPECT_LT(clock.elapsed(), 5000) << "refused at once, not at the deadline";
    EXPECT_FALSE(resultOf(busy).text.has_value());
    EXPECT_EQ(resultOf(busy).readerError, DocumentReadJob::busyText());
    EXPECT_EQ(m_started, DocumentReadJob::maxRunningReads);

    // Once one of them ends, the next read gets its worker.
    m_gate.release();
    ASSERT_TRUE(TestEnvironment::waitUntil(
        [&] { return DocumentReadJob::pool()->activeThreadCount() < DocumentReadJob::maxRunningReads; }));
    DocumentReadJob again(QStringLiteral("/tmp/role.docx"), within(std::chrono::seconds(10)), quick("role"));
    QSignalSpy read(&again, &DocumentReadJob::finished);
    ASSERT_TRUE(waitFor(read));
    EXPECT_EQ(resultOf(read).text, QStringLiteral("role"));
}
