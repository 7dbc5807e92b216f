#include "AppVersion.h"
#include "EditorTextShape.h"
#include "HostileHttpServer.h"
#include "HttpCall.h"
#include "PrepFixture.h"
#include "TestDocuments.h"
#include "MainLoopWatch.h"
#include "TestEnvironment.h"
#include "WebSources.h"

#include <QSignalSpy>

#include <algorithm>

namespace {

constexpr auto kWait = std::chrono::seconds(10);

FakeWebSourcesService::Document feed(const QStringList &titles)
{
    FakeWebSourcesService::Document document;
    document.contentType = "application/rss+xml";
    document.body = FakeWebSourcesService::rss(QStringLiteral("Channel"), titles);
    return document;
}

} // namespace

TEST(WebSourcesUrlTest, QueriesAreEncodedStrictly)
{
    const QUrl base(QStringLiteral("https://news.example/base/"));
    EXPECT_EQ(WebSources::newsSearchUrl(base, QStringLiteral("AT&T news")).toEncoded(),
              QByteArray("https://news.example/base/rss/search?q=AT%26T%20news"));
    EXPECT_EQ(WebSources::newsSearchUrl(base, QStringLiteral("C++ #1 funding")).toEncoded(),
              QByteArray("https://news.example/base/rss/search?q=C%2B%2B%20%231%20funding"));
    EXPECT_EQ(WebSources::newsSearchUrl(base, QStringLiteral("Société Générale news")).toEncoded(),
              QByteArray("https://news.example/base/rss/search?q=Soci%C3%A9t%C3%A9%20G%C3%A9n%C3%A9rale%20news"));
    EXPECT_EQ(WebSources::secSearchUrl(QUrl(QStringLiteral("https://sec.example")), QStringLiteral("AT&T"),
                                       QDate(2027, 3, 4))
                  .toEncoded(),
              QByteArray("https://sec.example/LATEST/search-index?q=%22AT%26T%22+%22cybersecurity%22&dateRange=custom"
                         "&startdt=2025-01-01&enddt=2027-03-04&forms=8-K,10-K"));
}

class IntelTest : public PrepFixture
{
};

TEST_F(IntelTest, SecurityRoleGathersNewsProfileAndFilings)
{
    m_web->setFeed(QStringLiteral("AT&T #1 security breach"),
                   feed({QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three"), QStringLiteral("Four"),
                         QStringLiteral("Five"), QStringLiteral("Six"), QStringLiteral("Seven"), QStringLiteral("Eight")}));
    FakeWebSourcesService::Document cdata;
    cdata.body = "<rss><channel><title>Only channel</title><item><title><![CDATA[Raises <b>$50M</b>]]></title>"
                 "<media:title>not this</media:title></item><item><title>  </title></item></channel></rss>";
    m_web->setFeed(QStringLiteral("AT&T #1 funding"), cdata);
    m_web->setFeed(QStringLiteral("AT&T #1 cyber incident"), feed({}));
    FakeWebSourcesService::Document broken;
    broken.body = "<rss><channel><item><title>Before the fault</title></item><item><title>cut";
    m_web->setFeed(QStringLiteral("AT&T #1 leadership changes"), broken);
    FakeWebSourcesService::Document sec;
    sec.contentType = "application/json";
    sec.body = FakeWebSourcesService::secCount(7);
    m_web->setSecAnswer(sec);

    m_controller->beginPresentation();
    m_controller->setJdText(QStringLiteral("CISO to build a zero trust program at a SaaS startup; NASDAQ"));
    m_controller->setCompanyName(QStringLiteral("  AT&T #1 \n"));
    QSignalSpy finished(m_controller.get(), &JDImportController::intelFinished);
    m_controller->fetchCompanyIntel();
    EXPECT_TRUE(m_controller->isFetchingIntel());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return finished.count() == 1; }, kWait));
    EXPECT_FALSE(m_controller->isFetchingIntel());

    // The searches run side by side: they may arrive in any order.
    QList<QByteArray> targets;
    for (const FakeHttpRequest &request : m_server->requests())
        targets << request.target;
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets, (QList<QByteArray>{
                           "/LATEST/search-index?q=%22AT%26T%20%231%22+%22cybersecurity%22&dateRange=custom"
                           "&startdt=2025-01-01&enddt=2027-03-04&forms=8-K,10-K",
                           "/rss/search?q=AT%26T%20%231%20cyber%20incident",
                           "/rss/search?q=AT%26T%20%231%20funding",
                           "/rss/search?q=AT%26T%20%231%20leadership%20changes",
                           "/rss/search?q=AT%26T%20%231%20security%20breach",
                       }));
    EXPECT_EQ(m_model->companyIntel(),
              QStringLiteral("Suggested leaders to research: CISO, CIO, CTO, VP Security, Head of Risk\n\n"
                             "FROM JD ANALYSIS:\n- Startup/early-stage company\n- NASDAQ-listed public company\n"
                             "- Industry: SaaS/Technology\n- Building/establishing security program\n"
                             "- Zero trust initiative planned/underway\n\n"
                             "NEWS: AT&T #1 security breach\n- One\n- Two\n- Three\n- Four\n- Five\n\n"
                             "NEWS: AT&T #1 funding\n- Raises <b>$50M</b>\n\n"
                             "NEWS: AT&T #1 leadership changes\n- Before the fault\n\n"
                             "SEC FILINGS: 7 cybersecurity-related filings found (8-K/10-K since 2025)"));
    // The SEC search answers only clients that name themselves.
    EXPECT_EQ(m_server->lastUserAgent(), "Kelvrin/" + AppVersion::text().toUtf8());
}

TEST_F(IntelTest, OtherRolesAskThreeQueriesAndNoFilings)
{
    m_model->setJobDescription(QStringLiteral("Sales director"));
    m_controller->beginPresentation();
    m_controller->setJdText(QString());
    m_controller->setCompanyName(QStringLiteral("   "));
    m_controller->fetchCompanyIntel();
    EXPECT_FALSE(m_controller->isFetchingIntel());
    EXPECT_TRUE(m_server->requests().isEmpty());

    m_controller->setCompanyName(QStringLiteral("Acme"));
    QSignalSpy finished(m_controller.get(), &JDImportController::intelFinished);
    m_controller->fetchCompanyIntel();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return finished.count() == 1; }, kWait));
    EXPECT_EQ(m_server->requests().size(), 3);
    EXPECT_TRUE(m_server->requestsTo(QStringLiteral("/LATEST/search-index")).isEmpty());
    EXPECT_EQ(m_model->companyIntel(),
              QStringLiteral("Suggested leaders to research: the hiring manager, department head, and CEO"));

    // A security job description in the state alone makes it a security role.
    m_model->setJobDescription(QStringLiteral("Head of Infosec"));
    m_server->clearRequests();
    m_controller->fetchCompanyIntel();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return finished.count() == 2; }, kWait));
    EXPECT_EQ(m_server->requestsTo(QStringLiteral("/rss/search")).size(), 4);
    EXPECT_EQ(m_server->requestsTo(QStringLiteral("/LATEST/search-index")).size(), 1);
    EXPECT_EQ(m_model->companyIntel(),
              QStringLiteral("Suggested leaders to research: CISO, CIO, CTO, VP Security, Head of Risk"));
}

TEST_F(IntelTest, StalledOrOversizedSourcesOnlyLoseTheirSection)
{
    FakeWebSourcesService::Document stall;
    stall.stall = true;
    m_web->setFeed(QStringLiteral("Acme news"), stall);
    FakeWebSourcesService::Document huge = feed({});
    huge.fillerBytes = 3 * 1024 * 1024;
    m_web->setFeed(QStringLiteral("Acme funding"), huge);
    m_web->setFeed(QStringLiteral("Acme leadership changes"), feed({QStringLiteral("New CEO")}));
    m_controller->beginPresentation();
    m_controller->setCompanyName(QStringLiteral("Acme"));
    QSignalSpy finished(m_controller.get(), &JDImportController::intelFinished);
    m_controller->fetchCompanyIntel();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return finished.count() == 1; }, kWait));
    EXPECT_EQ(m_model->companyIntel(),
              QStringLiteral("Suggested leaders to research: the hiring manager, department head, and CEO\n\n"
                             "NEWS: Acme leadership changes\n- New CEO"));
}

// Feeds come from outside: they are read on a worker, an item with too many
// attributes ends the feed there (the items before it kept), and a feed of a
// title past the text limit (past the feed's byte cap too) loses its section.
TEST_F(IntelTest, HostileFeedsAreReadOffTheMainLoop)
{
    FakeWebSourcesService::Document crowded;
    crowded.body = "<rss><channel><item><title>Before</title></item><item" + TestDocuments::attributes(150000).toUtf8()
        + "><title>Hidden</title></item><item><title>After</title></item></channel></rss>";
    ASSERT_LT(crowded.body.size(), m_options.policy.feedMaxBytes);
    m_web->setFeed(QStringLiteral("Acme news"), crowded);
    m_web->setFeed(QStringLiteral("Acme funding"), feed({QString(m_controller->maxTextChars() + 1, u'x')}));
    m_web->setFeed(QStringLiteral("Acme leadership changes"), feed({QStringLiteral("New CEO")}));
    m_controller->beginPresentation();
    m_controller->setCompanyName(QStringLiteral("Acme"));

    const MainLoopWatch loop;
    QSignalSpy finished(m_controller.get(), &JDImportController::intelFinished);
    m_controller->fetchCompanyIntel();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return finished.count() == 1; }, kWait));
    EXPECT_LT(loop.longestGap(), 1000) << "the main loop stalled while a feed was read";
    EXPECT_EQ(m_model->companyIntel(),
              QStringLiteral("Suggested leaders to research: the hiring manager, department head, and CEO\n\n"
                             "NEWS: Acme news\n- Before\n\n"
                             "NEWS: Acme leadership changes\n- New CEO"));
}

// A title that no editor could take costs only itself: the query's other
// news stay, and the error line says a title was left out.
TEST_F(IntelTest, AnOverLongNewsTitleCostsOnlyItself)
{
    const QString endless(EditorTextShape::maxRunChars + 1, u'x');
    m_web->setFeed(QStringLiteral("Acme news"), feed({QStringLiteral("Raises $50M"), endless, QStringLiteral("Opens Lisbon office")}));
    m_web->setFeed(QStringLiteral("Acme funding"), feed({}));
    m_web->setFeed(QStringLiteral("Acme leadership changes"), feed({QStringLiteral("New CEO")}));
    m_controller->beginPresentation();
    m_controller->setCompanyName(QStringLiteral("Acme"));
    QSignalSpy finished(m_controller.get(), &JDImportController::intelFinished);
    m_controller->fetchCompanyIntel();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return finished.count() == 1; }, kWait));
    EXPECT_EQ(m_model->companyIntel(),
              QStringLiteral("Suggested leaders to research: the hiring manager, department head, and CEO\n\n"
                             "NEWS: Acme news\n- Raises $50M\n- Opens Lisbon office\n\n"
                             "NEWS: Acme leadership changes\n- New CEO"));
    EXPECT_EQ(m_controller->importError(), JDImportController::titlesLeftOutMessage(1));
}

class UrlImportTest : public PrepFixture
{
protected:
    // Imports the address and waits for the result.
    void importAndWait(const QString &address)
    {
        QSignalSpy finished(m_controller.get(), &JDImportController::urlImportFinished);
        m_controller->setUrlInput(address);
        m_controller->importFromUrl();
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return finished.count() == 1; }, kWait)) << address.toStdString();
    }
    static FakeWebSourcesService::Document document(int status, const QByteArray &type, const QByteArray &body)
    {
        FakeWebSourcesService::Document d;
        d.status = status;
        d.contentType = type;
        d.body = body;
        return d;
    }
};

TEST_F(UrlImportTest, DocumentsArriveAsText)
{
    m_web->setDocument(QStringLiteral("/job"), document(200, "text/html; charset=ISO-8859-1",
                                                        "<html><body><h1>Caf\xE9</h1><p>Security lead</p></body></html>"));
    m_web->setDocument(QStringLiteral("/files/jd.pdf"),
                       document(200, "application/octet-stream", TestDocuments::textPdf({QStringLiteral("PDF role")})));
    m_web->setDocument(QStringLiteral("/download"),
                       document(200, "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
                                TestDocuments::docx(TestDocuments::paragraph(QStringLiteral("DOCX role")))));
    m_web->setDocument(QStringLiteral("/moved"), [] {
        FakeWebSourcesService::Document d;
        d.redirectTo = "/job";
        return d;
    }());
    m_controller->beginPresentation();

    importAndWait(docUrl(QStringLiteral("/job")).toString());
    EXPECT_EQ(m_controller->jdText().trimmed(), QStringLiteral("Café\nSecurity lead"));
    EXPECT_FALSE(m_controller->importError().has_value());
    importAndWait(docUrl(QStringLiteral("/files/jd.pdf")).toString());
    EXPECT_TRUE(m_controller->jdText().contains(QStringLiteral("PDF role")));
    importAndWait(docUrl(QStringLiteral("/download")).toString());
    EXPECT_EQ(m_controller->jdText(), QStringLiteral("DOCX role"));
    importAndWait(docUrl(QStringLiteral("/moved")).toString());
    EXPECT_EQ(m_controller->jdText().trimmed(), QStringLiteral("Café\nSecurity lead"));
    // The address stays for the next import.
    EXPECT_EQ(m_controller->urlInput(), docUrl(QStringLiteral("/moved")).toString());
}

TEST_F(UrlImportTest, FailuresKeepTheEditorText)
{
    m_web->setDocument(QStringLiteral("/gone"), document(404, "text/html", "<p>Not found, but text</p>"));
    m_web->setDocument(QStringLiteral("/empty"), document(200, "text/html", "<html><body></body></html>"));
    m_web->setDocument(QStringLiteral("/insecure"), [] {
        FakeWebSourcesService::Document d;
        d.redirectTo = "http://jobs.example.com/post";
        return d;
    }());
    m_web->setDocument(QStringLiteral("/to-file"), [] {
        FakeWebSourcesService::Document d;
        d.redirectTo = "file:///etc/passwd";
        return d;
    }());
    m_web->setDocument(QStringLiteral("/loop"), [] {
        FakeWebSourcesService::Document d;
        d.redirectTo = "/loop";
        return d;
    }());
    FakeWebSourcesService::Document stall;
    stall.stall = true;
    m_web->setDocument(QStringLiteral("/stall"), stall);
    FakeWebSourcesService::Document huge = document(200, "text/plain", {});
    huge.fillerBytes = 2 * 1024 * 1024;
    m_web->setDocument(QStringLiteral("/huge"), huge);
    // A page whose connection breaks before its end is no page, even when
    // what arrived reads as a whole one.
    for (const auto &[path, framing] : {std::pair{"/cut-chunked", FakeHttpExchange::Framing::chunked},
                                        std::pair{"/cut-length", FakeHttpExchange::Framing::contentLength}}) {
        FakeWebSourcesService::Document cut = document(200, "text/html", "<html><body><p>Half a job</p></body></html>");
        cut.cutIn = framing;
        m_web->setDocument(QString::fromLatin1(path), cut);
    }

    m_controller->beginPresentation();
    m_controller->setJdText(QStringLiteral("keep me"));
    const QString redirectRefused =
        QStringLiteral("URL import failed: The server redirected to an address that is not allowed (only https is followed).");
    const QList<QPair<QString, QString>> cases = {
        {docUrl(QStringLiteral("/gone")).toString(), QStringLiteral("URL import failed: HTTP 404")},
        {docUrl(QStringLiteral("/empty")).toString(), JDImportController::noTextMessage()},
        {docUrl(QStringLiteral("/insecure")).toString(), redirectRefused},
        {docUrl(QStringLiteral("/to-file")).toString(), redirectRefused},
        {docUrl(QStringLiteral("/loop")).toString(), QStringLiteral("URL import failed: The server redirected too many times.")},
        {docUrl(QStringLiteral("/stall")).toString(), QStringLiteral("URL import failed: The request timed out.")},
        {docUrl(QStringLiteral("/huge")).toString(), QStringLiteral("URL import failed: The response is larger than 1 MB.")},
        {docUrl(QStringLiteral("/cut-chunked")).toString(), QStringLiteral("URL import failed: The network connection was lost.")},
        {docUrl(QStringLiteral("/cut-length")).toString(), QStringLiteral("URL import failed: The network connection was lost.")},
        {QStringLiteral("ftp://jobs.example/post"), JDImportController::invalidUrlMessage()},
        {QStringLiteral("http://jobs.example/post"), JDImportController::invalidUrlMessage()},
        {QStringLiteral(" https://jobs.example/post"), JDImportController::invalidUrlMessage()},
        {QStringLiteral("not a url"), JDImportController::invalidUrlMessage()},
    };
    for (const auto &[address, message] : cases) {
        importAndWait(address);
        EXPECT_EQ(m_controller->importError(), message) << address.toStdString();
        EXPECT_EQ(m_controller->jdText(), QStringLiteral("keep me"));
        EXPECT_FALSE(m_controller->isImportingUrl());
    }
}

TEST_F(UrlImportTest, OnlyTheLaterOfTwoImportsWritesAndClosingStopsOne)
{
    FakeWebSourcesService::Document slow = document(200, "text/plain", "slow text");
    slow.delay = std::chrono::milliseconds(200);
    m_web->setDocument(QStringLiteral("/slow"), slow);
    slow.body = "later slow text";
    m_web->setDocument(QStringLiteral("/later"), slow);
    m_web->setDocument(QStringLiteral("/fast"), document(200, "text/plain", "fast text"));
    m_controller->beginPresentation();
    QSignalSpy finished(m_controller.get(), &JDImportController::urlImportFinished);
    QStringList texts;
    QObject::connect(m_controller.get(), &JDImportController::jdTextChanged, m_controller.get(),
            [&] { texts << m_controller->jdText(); });
    m_controller->setUrlInput(docUrl(QStringLiteral("/slow")).toString());
    m_controller->importFromUrl();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return m_server->requestsTo(QStringLiteral("/slow")).size() == 1; }, kWait));
    m_controller->setUrlInput(docUrl(QStringLiteral("/fast")).toString());
    m_controller->importFromUrl();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return finished.count() == 1; }, kWait));
    // A later import asked after the stopped one answers after it.
    m_controller->setUrlInput(docUrl(QStringLiteral("/later")).toString());
    m_controller->importFromUrl();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return finished.count() == 2; }, kWait));
    EXPECT_EQ(texts, (QStringList{QStringLiteral("fast text"), QStringLiteral("later slow text")}));

    FakeWebSourcesService::Document stall;
    stall.stall = true;
    m_web->setDocument(QStringLiteral("/stall"), stall);
    m_controller->setUrlInput(docUrl(QStringLiteral("/stall")).toString());
    m_controller->importFromUrl();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return m_server->requestsTo(QStringLiteral("/stall")).size() == 1; }, kWait));
    EXPECT_TRUE(m_controller->isImportingUrl());
    const int open = m_server->openConnectionCount();
    m_controller->endPresentation();
    EXPECT_FALSE(m_controller->isImportingUrl());
    // Closing the sheet aborts the request.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return m_server->openConnectionCount() < open; }, kWait));
    m_controller->beginPresentation();
    EXPECT_EQ(finished.count(), 2);
    EXPECT_FALSE(m_controller->importError().has_value());

    // The controller going away aborts its requests without writing.
    m_controller->importFromUrl();
    m_controller->setCompanyName(QStringLiteral("Acme"));
    m_web->setFeed(QStringLiteral("Acme news"), stall);
    m_controller->fetchCompanyIntel();
    // Its searches run side by side: any of them under way will do.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !m_server->requestsTo(QStringLiteral("/rss/search")).isEmpty(); }, kWait));
    const QString intel = m_model->companyIntel();
    m_controller.reset();
    EXPECT_EQ(m_model->companyIntel(), intel);
}

// A feed that never answers costs the fetch its one deadline, not minutes:
// the report keeps what came back, and the line under it names what did not.
TEST_F(IntelTest, TheWholeFetchHasOneDeadlineAndKeepsWhatCameBack)
{
    m_options.policy.idleTimeout = std::chrono::seconds(60);
    m_options.policy.totalTimeout = std::chrono::seconds(60);
    m_options.policy.intelDeadline = std::chrono::milliseconds(1500);
    makeController();
    FakeWebSourcesService::Document stalled;
    stalled.stall = true;
    m_web->setFeed(QStringLiteral("Acme news"), feed({QStringLiteral("Acme opens an office")}));
    m_web->setFeed(QStringLiteral("Acme funding"), stalled);
    m_web->setFeed(QStringLiteral("Acme leadership changes"), stalled);
    m_controller->beginPresentation();
    m_controller->setJdText(QStringLiteral("Sales director"));
    m_controller->setCompanyName(QStringLiteral("Acme"));
    QSignalSpy finished(m_controller.get(), &JDImportController::intelFinished);
    m_controller->fetchCompanyIntel();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return finished.count() == 1; }, kWait));
    EXPECT_FALSE(m_controller->isFetchingIntel());
    EXPECT_TRUE(m_model->companyIntel().contains(QStringLiteral("NEWS: Acme news\n- Acme opens an office")))
        << m_model->companyIntel().toStdString();
    EXPECT_EQ(m_controller->importError(),
              JDImportController::intelIncompleteMessage({QStringLiteral("news (2 of 3 searches)")}));
}

// A gzip bomb, and a chunked body that never ends, are read to the body's cap
// while the main thread is held and turns no event loop: the exchange's
// reading, inflating and gathering run on a thread of their own, so the
// overlay and the hot keys never wait for them. The import then fails with
// the cap it passed.
TEST_F(UrlImportTest, HostileBodiesAreReadOffTheMainThread)
{
    for (const HostileHttpServer::Body body : {HostileHttpServer::Body::gzipBomb, HostileHttpServer::Body::endlessChunks}) {
        SCOPED_TRACE(body == HostileHttpServer::Body::gzipBomb ? "gzip bomb" : "endless chunks");
        HostileHttpServer server(body);
        ASSERT_TRUE(server.url().isValid());
        QSignalSpy finished(m_controller.get(), &JDImportController::urlImportFinished);
        m_controller->setUrlInput(server.url().toString());
        m_controller->importFromUrl();
        EXPECT_TRUE(server.waitForReaderToClose(std::chrono::seconds(15)))
            << "the body was not read while the main thread was held";
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return finished.count() == 1; }, kWait));
        EXPECT_EQ(m_controller->importError(),
                  QStringLiteral("URL import failed: ") + HttpCall::tooLargeDescription(m_options.policy.documentMaxBytes));
    }
}

