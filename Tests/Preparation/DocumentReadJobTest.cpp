#include "DocumentReadJob.h"
#include "DocumentReadRequest.h"
#include "ScratchFolder.h"
#include "TestDocuments.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

using FileText = DocumentTextImport::FileText;

// Reads in real reader processes. The heavy page is one that the PDF library
// reads for many seconds without a point where it could stop, so no deadline
// of these tests can be met.
class DocumentReadJobTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        EXPECT_TRUE(TestEnvironment::waitUntil([] { return DocumentReadJob::runningReaders() == 0; }))
            << "a reader outlived its job";
    }

    QString heavyPage()
    {
        static const QByteArray bytes = TestDocuments::heavyPagePdf(48 * 1024 * 1024);
        if (m_heavy.isEmpty())
            m_heavy = m_dir.write(QStringLiteral("heavy.pdf"), bytes);
        return m_heavy;
    }
    static ReadBudget within(std::chrono::milliseconds timeout)
    {
        return ReadBudget(timeout, ReadBudget::defaultMaxPages, ReadBudget::defaultMaxTextChars);
    }
    static bool waitFor(QSignalSpy &spy, std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        return TestEnvironment::waitUntil([&] { return spy.count() == 1; }, timeout);
    }
    static FileText resultOf(QSignalSpy &spy) { return spy.at(0).at(0).value<FileText>(); }

    ScratchFolder m_dir;
    QString m_heavy;
};

} // namespace

TEST_F(DocumentReadJobTest, AHeavyPagesReaderIsGoneWithinASecondOfTheDeadline)
{
    DocumentReadJob job(DocumentReadRequest::file(heavyPage()), within(std::chrono::milliseconds(500)));
    QSignalSpy finished(&job, &DocumentReadJob::finished);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return job.readerProcessId() != 0 || finished.count() > 0; }));
    const qint64 pid = job.readerProcessId();
    ASSERT_NE(pid, 0) << resultOf(finished).readerError.toStdString();

    ASSERT_TRUE(waitFor(finished));
    EXPECT_FALSE(resultOf(finished).text.has_value());
    EXPECT_EQ(resultOf(finished).readerError, QStringLiteral("Couldn't read the document: it took too long."));
    const QDeadlineTimer second(1000);
    while (!TestEnvironment::processHasEnded(pid) && !second.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(TestEnvironment::processHasEnded(pid)) << "the reader still runs a second after the deadline";
}

TEST_F(DocumentReadJobTest, CancellingOrDeletingAJobKillsItsReader)
{
    for (const bool deleteIt : {false, true}) {
        auto job = std::make_unique<DocumentReadJob>(DocumentReadRequest::file(heavyPage()),
                                                     within(std::chrono::seconds(60)));
        QSignalSpy finished(job.get(), &DocumentReadJob::finished);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return job->readerProcessId() != 0; }));
        const qint64 pid = job->readerProcessId();
        if (deleteIt)
            job.reset();
        else
            job->cancel();
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return TestEnvironment::processHasEnded(pid); })) << deleteIt;
        EXPECT_EQ(finished.count(), 0) << "a stopped read reports nothing";
    }
}

// Every reader busy with a page it will never finish in time: a new read
// waits for a free reader rather than failing, and starts as soon as one of
// them ends; reads wait their turn in the order they came.
TEST_F(DocumentReadJobTest, ReadsPastTheReaderCountWaitForAFreeReader)
{
    std::vector<std::unique_ptr<DocumentReadJob>> heavy;
    for (int i = 0; i < DocumentReadJob::maxRunningReads; ++i)
        heavy.push_back(std::make_unique<DocumentReadJob>(DocumentReadRequest::file(heavyPage()),
                                                          within(std::chrono::seconds(60))));
    const QString role = m_dir.write(QStringLiteral("role.txt"), "Head of Security");
    const QString resume = m_dir.write(QStringLiteral("resume.txt"), "Sam Rivera");
    DocumentReadJob first(DocumentReadRequest::file(role), within(std::chrono::seconds(60)));
    DocumentReadJob second(DocumentReadRequest::file(resume), within(std::chrono::seconds(60)));
    QSignalSpy firstRead(&first, &DocumentReadJob::finished);
    QSignalSpy secondRead(&second, &DocumentReadJob::finished);
    // Reported on a later turn, as a refusal was: waiting is not failing.
    QCoreApplication::processEvents();
    EXPECT_EQ(firstRead.count(), 0) << resultOf(firstRead).readerError.toStdString();
    EXPECT_TRUE(first.isWaiting());
    EXPECT_TRUE(second.isWaiting());

    heavy.front()->cancel();
    ASSERT_TRUE(waitFor(firstRead));
    EXPECT_EQ(resultOf(firstRead).readerError, QString());
    EXPECT_EQ(resultOf(firstRead).text, QStringLiteral("Head of Security"));
    // That reader is free again once the first read has its answer.
    ASSERT_TRUE(waitFor(secondRead));
    EXPECT_EQ(resultOf(secondRead).text, QStringLiteral("Sam Rivera"));
}

// A read that waits keeps its own deadline: when every reader stays busy
// until then, it fails saying so and never starts a reader; one cancelled
// while it waits reports nothing.
TEST_F(DocumentReadJobTest, AWaitingReadEndsAtItsOwnDeadline)
{
    std::vector<std::unique_ptr<DocumentReadJob>> heavy;
    for (int i = 0; i < DocumentReadJob::maxRunningReads; ++i)
        heavy.push_back(std::make_unique<DocumentReadJob>(DocumentReadRequest::file(heavyPage()),
                                                          within(std::chrono::seconds(60))));
    const QString role = m_dir.write(QStringLiteral("role.txt"), "Head of Security");
    DocumentReadJob cancelled(DocumentReadRequest::file(role), within(std::chrono::seconds(60)));
    QSignalSpy cancelledRead(&cancelled, &DocumentReadJob::finished);
    cancelled.cancel();
    DocumentReadJob late(DocumentReadRequest::file(role), within(std::chrono::milliseconds(300)));
    QSignalSpy lateRead(&late, &DocumentReadJob::finished);
    ASSERT_TRUE(waitFor(lateRead));
    EXPECT_FALSE(resultOf(lateRead).text.has_value());
    EXPECT_EQ(resultOf(lateRead).readerError, DocumentReadJob::busyText());
    EXPECT_EQ(late.readerProcessId(), 0);
    EXPECT_EQ(DocumentReadJob::runningReaders(), DocumentReadJob::maxRunningReads);
    EXPECT_EQ(cancelledRead.count(), 0);
}

// Each way in reaches the reader whole and comes back as the reading code
// gives it, failures and their messages included.
TEST_F(DocumentReadJobTest, EveryKindOfReadComesBackAsReadInProcess)
{
    const QString pdf = m_dir.write(QStringLiteral("jd.pdf"), TestDocuments::textPdf({QStringLiteral("Chief Information Security Officer")}));
    const QString scan = m_dir.write(QStringLiteral("scan.pdf"), TestDocuments::imageOnlyPdf());
    const QString docx = m_dir.write(QStringLiteral("jd.docx"),
                               TestDocuments::docx(TestDocuments::paragraph(QStringLiteral("Head of Security"))));
    const QString notes = m_dir.write(QStringLiteral("notes.md"), "Renewal terms: net 30");
    const QByteArray page = "<html><body><p>Senior <b>Security</b> Engineer</p></body></html>";
    struct Case
    {
        const char *name;
        DocumentReadRequest request;
        ReadBudget budget;
    };
    const QList<Case> cases = {
        {"pdf", DocumentReadRequest::file(pdf), within(std::chrono::seconds(60))},
        {"scan", DocumentReadRequest::file(scan), within(std::chrono::seconds(60))},
        {"docx", DocumentReadRequest::file(docx), within(std::chrono::seconds(60))},
        {"text over its cap", DocumentReadRequest::file(notes), ReadBudget(std::chrono::seconds(60), 10, 5)},
        {"missing", DocumentReadRequest::file(m_dir.filePath(QStringLiteral("gone.pdf"))),
         within(std::chrono::seconds(60))},
        {"page", DocumentReadRequest::download(page, QUrl(QStringLiteral("https://x/jd")), QStringLiteral("text/html")),
         within(std::chrono::seconds(60))},
        {"knowledge", DocumentReadRequest::knowledgeFile(notes), within(std::chrono::seconds(60))},
    };
    for (const Case &c : cases) {
        FileText expected;
        switch (c.request.source) {
        case DocumentReadRequest::Source::file:
            expected = DocumentTextImport::readFileContents(c.request.path, c.budget);
            break;
        case DocumentReadRequest::Source::download:
            expected.text = DocumentTextImport::readDataContents(c.request.bytes, c.request.url, c.request.contentType,
                                                                 &expected.readerError, c.budget);
            break;
        case DocumentReadRequest::Source::knowledgeFile:
            expected.text = QStringLiteral("Renewal terms: net 30");
            break;
        }
        DocumentReadJob job(c.request, c.budget);
        QSignalSpy finished(&job, &DocumentReadJob::finished);
        ASSERT_TRUE(waitFor(finished)) << c.name;
        const FileText read = resultOf(finished);
        EXPECT_EQ(read.text, expected.text) << c.name;
        EXPECT_EQ(read.isScannedPdf, expected.isScannedPdf) << c.name;
        EXPECT_EQ(read.readerError, expected.readerError) << c.name;
    }
}

// A page of four million elements once needed a tree of more memory than a
// reader may have. Pages are read without a tree now; one with more tags than
// the parser reads in time is refused with that reason before it is parsed,
// and the app itself never holds the page.
TEST_F(DocumentReadJobTest, APageOfMillionsOfElementsIsRefusedWithTheReason)
{
    const QByteArray page = "<html><body>" + QByteArray("<p>x").repeated(4 * 1024 * 1024) + "</body></html>";
    const QString path = m_dir.write(QStringLiteral("elements.html"), page);
    DocumentReadJob job(DocumentReadRequest::file(path), ReadBudget(std::chrono::minutes(5), 1000, 1000 * 1000));
    QSignalSpy finished(&job, &DocumentReadJob::finished);
    ASSERT_TRUE(waitFor(finished, std::chrono::minutes(5)));
    EXPECT_FALSE(resultOf(finished).text.has_value());
    EXPECT_EQ(resultOf(finished).readerError, QStringLiteral("Couldn't read the document: it has more than 3829787 tags."));
}

// The answer crosses a pipe: one cut short, or padded, is no answer at all,
// never a shorter text.
TEST(DocumentReadRequestTest, AnAnswerThatEndsEarlyOrRunsOnIsNoAnswer)
{
    FileText whole;
    whole.text = QStringLiteral("Head of Security");
    const QByteArray answer = DocumentReadRequest::encodeResult(whole);
    const auto decoded = DocumentReadRequest::decodeResult(answer);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->text, whole.text);
    for (qsizetype length = 0; length < answer.size(); ++length)
        EXPECT_FALSE(DocumentReadRequest::decodeResult(answer.left(length)).has_value()) << length;
    EXPECT_FALSE(DocumentReadRequest::decodeResult(answer + '\0').has_value());

    const QByteArray request = DocumentReadRequest::file(QStringLiteral("/tmp/jd.pdf")).encode(ReadBudget(), {});
    ASSERT_TRUE(DocumentReadRequest::decode(request).has_value());
    for (qsizetype length = 0; length < request.size(); ++length)
        EXPECT_FALSE(DocumentReadRequest::decode(request.left(length)).has_value()) << length;
}
