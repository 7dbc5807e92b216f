#include "DocumentReadJob.h"
#include "DocumentTextImport.h"
#include "DocumentReadRequest.h"
#include "FakeWebSourcesService.h"
#include "JDImportController.h"
#include "PrepFixture.h"
#include "TestDocuments.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStringEncoder>

#include <functional>

// Documents as people bring them (careers pages with long menus, postings
// laid out by CSS, old pages that never close a tag, text saved as UTF-16,
// Word files exported from web apps, RTF with tracked changes), read in the
// reader process by every way in: picked as the job description or the
// resume (by name, and without a name that says what it is) and fetched by
// address. Each reads whole as a reader sees it, or is refused with its cause.
namespace {

using FileText = DocumentTextImport::FileText;

// What one way in gave: the editor's text, or the error line.
struct Outcome
{
    QString way;
    QString text;
    QString error;
};

class DocumentShapesTest : public PrepFixture
{
protected:
    // The document brought in as the job description and as the resume (by
    // its name, and without an extension) and fetched by address with the
    // content type. Each editor holds "kept" before.
    QList<Outcome> everyWayIn(const QString &fileName, const QByteArray &bytes, const QByteArray &contentType)
    {
        QList<Outcome> outcomes;
        const QString named = m_dir.write(fileName, bytes);
        const QString unnamed = m_dir.write(QStringLiteral("unnamed-") + fileName.section(QLatin1Char('.'), 0, 0), bytes);
        for (const auto &[way, path] : {std::pair{QStringLiteral("file"), named}, std::pair{QStringLiteral("sniffed file"), unnamed}}) {
            m_controller->setJdText(QStringLiteral("kept"));
            importFileAndWait(path, JDImportController::ImportTarget::jobDescription);
            outcomes.append({way + QStringLiteral(" as job description"), m_controller->jdText(),
                             m_controller->importError().value_or(QString())});
        }
        m_model->setResumeContent(QStringLiteral("kept"));
        importFileAndWait(named, JDImportController::ImportTarget::resume);
        outcomes.append({QStringLiteral("file as resume"), m_model->resumeContent(),
                         m_controller->importError().value_or(QString())});

        FakeWebSourcesService::Document served;
        served.contentType = contentType;
        served.body = bytes;
        const QString path = QStringLiteral("/postings/") + fileName;
        m_web->setDocument(path, served);
        m_controller->setJdText(QStringLiteral("kept"));
        QSignalSpy finished(m_controller.get(), &JDImportController::urlImportFinished);
        m_controller->setUrlInput(docUrl(path).toString());
        m_controller->importFromUrl();
        EXPECT_TRUE(TestEnvironment::waitUntil([&] { return finished.count() == 1; }, std::chrono::seconds(30)));
        outcomes.append({QStringLiteral("address"), m_controller->jdText(), m_controller->importError().value_or(QString())});
        return outcomes;
    }

    void expectReadWhole(const QString &fileName, const QByteArray &bytes, const QByteArray &contentType,
                         const QString &expected)
    {
        for (const Outcome &outcome : everyWayIn(fileName, bytes, contentType)) {
            EXPECT_EQ(outcome.error.toStdString(), "") << fileName.toStdString() << ", " << outcome.way.toStdString();
            EXPECT_EQ(outcome.text.toStdString(), expected.toStdString())
                << fileName.toStdString() << ", " << outcome.way.toStdString();
        }
    }

    void expectRefused(const QString &fileName, const QByteArray &bytes, const QByteArray &contentType,
                       const QString &error)
    {
        for (const Outcome &outcome : everyWayIn(fileName, bytes, contentType)) {
            EXPECT_EQ(outcome.error.toStdString(), error.toStdString())
                << fileName.toStdString() << ", " << outcome.way.toStdString();
            EXPECT_EQ(outcome.text, QStringLiteral("kept")) << fileName.toStdString() << ", " << outcome.way.toStdString();
        }
    }
};

// Lines "Point 0" to "Point <count - 1>", then "Apply by Friday".
QString pointLines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("Point %1").arg(i);
    lines << QStringLiteral("Apply by Friday");
    return lines.join(QLatin1Char('\n'));
}

QByteArray repeated(int count, const std::function<QByteArray(int)> &piece)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += piece(i);
    return bytes;
}

QByteArray utf16(const QString &text, QStringConverter::Encoding order)
{
    return QStringEncoder(order)(text);
}

const QString kNestedTooDeeply = QStringLiteral("Couldn't read the document: its markup is nested too deeply.");

} // namespace

// A careers page lists 1,500 cities in a menu, a posting keeps its line ends
// by CSS (a style attribute or the page's style sheet), a list of locations
// is written as inline elements that the page's CSS shows one under another,
// and a notice for browsers without scripts is never shown.
TEST_F(DocumentShapesTest, PagesReadAsAReaderSeesThem)
{
    m_controller->beginPresentation();
    QByteArray cities;
    QStringList cityLines;
    for (int i = 0; i < 1500; ++i) {
        cities += "<option value=\"" + QByteArray::number(i) + "\">City " + QByteArray::number(i) + "</option>\n";
        cityLines << QStringLiteral("City %1").arg(i);
    }
    const QByteArray posting = "\n    Senior Platform Engineer\n\n    About the role\n    You will lead the   platform team.\n"
                               "    Requirements:\n    Go, Kubernetes\n  ";
    const QString postingLines = QStringLiteral("Senior Platform Engineer\n\nAbout the role\nYou will lead the platform "
                                                "team.\nRequirements:\nGo, Kubernetes");
    struct Case
    {
        const char *name;
        QByteArray html;
        QString text;
    };
    const QList<Case> cases = {
        {"a menu of 1,500 cities",
         "<!DOCTYPE html><html><body><h1>Staff Engineer</h1><form><label>Location</label> <select name=\"city\">\n" + cities
             + "</select></form><p>Apply by Friday</p></body></html>",
         QStringLiteral("Staff Engineer\nLocation\n") + cityLines.join(QLatin1Char('\n'))
             + QStringLiteral("\nApply by Friday")},
        {"pre-line in a style attribute",
         "<!DOCTYPE html><html><body><div class=\"posting\" style=\"color: #222; white-space: pre-line\">" + posting
             + "</div></body></html>",
         postingLines},
        {"pre-line in the page's style sheet",
         "<!DOCTYPE html><html><head><style>/* layout */ body { margin: 0 } @media screen { .job .posting { "
         "white-space: pre-line !important; } } a:hover, .menu a { display: block }</style></head><body><div class=\"job\">"
         "<div class=\"posting\">"
             + posting + "</div><p>Apply <a href=\"/apply\">here</a> today</p></div></body></html>",
         postingLines + QStringLiteral("\nApply here today")},
        {"pre-wrap keeps every blank",
         "<!DOCTYPE html><html><body><p>Requirements:<span style=\"white-space:pre-wrap\">\n- Go\n-  Rust</span></p>"
         "</body></html>",
         QStringLiteral("Requirements:\n- Go\n-  Rust")},
        {"inline locations shown as a list",
         "<!DOCTYPE html><html><head><style>.location { display: block }</style></head><body><h2>Locations</h2>"
         "<div><span class=\"location\">Berlin</span><span class=\"location\">Lisbon</span>"
         "<a href=\"/remote\" style=\"display: list-item\">Remote</a></div></body></html>",
         QStringLiteral("Locations\nBerlin\nLisbon\nRemote")},
        {"a notice for browsers without scripts",
         "<!DOCTYPE html><html><head><noscript><style>.x{}</style></noscript></head><body><noscript><p>Please enable "
         "JavaScript to see this posting.</p></noscript><h1>Staff Engineer</h1><p>Apply by Friday</p></body></html>",
         QStringLiteral("Staff Engineer\nApply by Friday")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectReadWhole(QStringLiteral("careers.html"), c.html, "text/html; charset=utf-8", c.text);
    }
}

// A careers page marks its site's chrome (menus, the banner, the footer,
// related jobs beside the posting) and hides parts a browser shows only on
// demand (a cookie banner, an apply form, a share dialog, a closed dialog)
// or only on a phone or paper. The posting alone comes in, and a session
// imported from the page takes its name from the posting's title.
TEST_F(DocumentShapesTest, WhatAPageHidesAndItsChromeStayOut)
{
    m_controller->beginPresentation();
    const QByteArray page =
        "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Careers | Contoso</title><style>\n"
        ".share-dialog { position: fixed; display: none } .share-dialog.open { display: block }\n"
        "@media (max-width: 600px) { .desktop-only { display: none } }\n"
        "@media print { .no-print { display: none } .print-only { display: block } }\n"
        ".print-only { display: none }\n"
        "</style></head><body>\n"
        "<div id=\"cookie-banner\" style=\"display:none\">We use cookies. <button>Accept</button></div>\n"
        "<header class=\"site-header\"><a href=\"/\">Contoso Careers</a><nav><ul><li><a href=\"/\">Home</a></li>"
        "<li><a href=\"/jobs\">Jobs</a></li><li><a href=\"/teams\">Teams</a></li></ul></nav></header>\n"
        "<div role=\"navigation\" class=\"breadcrumbs\"><a href=\"/\">Home</a> / <a href=\"/jobs\">Jobs</a></div>\n"
        "<main><article><header><h1>Senior Security Engineer</h1><p>Portland, Oregon · Full time</p></header>\n"
        "<p>You will lead incident response for our cloud platform.</p>\n"
        "<p class=\"desktop-only no-print\">Salary: $180,000 to $210,000</p>\n"
        "<aside class=\"facts\">Team: Security Operations</aside>\n"
        "<p class=\"print-only\">Printed from contoso.example</p>\n"
        "<form id=\"apply\" hidden><label>Name</label><input name=\"name\"><button>Send application</button></form>\n"
        "<div class=\"share-dialog\"><p>Share this job</p></div>\n"
        "<dialog id=\"saved\"><p>Saved to your list</p></dialog>\n"
        "<footer><p>Posted 3 days ago</p></footer></article></main>\n"
        "<aside class=\"similar\"><h2>Similar jobs</h2><a href=\"/jobs/2\">Security Analyst</a></aside>\n"
        "<div role=\"contentinfo\">Contoso Ltd · Privacy</div>\n"
        "<footer><p>© 2024 Contoso</p><nav><a href=\"/privacy\">Privacy</a></nav></footer>\n"
        "</body></html>";
    const QString posting = QStringLiteral(
        "Senior Security Engineer\nPortland, Oregon · Full time\nYou will lead incident response for our cloud platform.\n"
        "Salary: $180,000 to $210,000\nTeam: Security Operations\nPosted 3 days ago");
    expectReadWhole(QStringLiteral("careers.html"), page, "text/html; charset=utf-8", posting);

    // Imported from its address, analysed and saved: the session is named
    // after the posting.
    QSignalSpy finished(m_controller.get(), &JDImportController::urlImportFinished);
    FakeWebSourcesService::Document served;
    served.contentType = "text/html";
    served.body = page;
    m_web->setDocument(QStringLiteral("/jobs/1"), served);
    m_controller->setUrlInput(docUrl(QStringLiteral("/jobs/1")).toString());
    m_controller->importFromUrl();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return finished.count() == 1; }, std::chrono::seconds(30)));
    QSignalSpy analysed(m_controller.get(), &JDImportController::analysisFinished);
    m_controller->analyzeJD();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return m_service->requests.size() == 1; }, std::chrono::seconds(10)));
    EXPECT_TRUE(m_service->requests.constFirst().startsWith(QStringLiteral("Senior Security Engineer\n")));
    m_service->resolve(0, sampleAnalysis());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return analysed.count() == 1; }, std::chrono::seconds(10)));
    EXPECT_EQ(m_database->loadJDSessions().value(0).title, QStringLiteral("Senior Security Engineer"));

    // A page that is nothing but its chrome, or shows its posting only once
    // a script runs, still gives what it has.
    expectReadWhole(QStringLiteral("menu.html"),
                    "<!DOCTYPE html><html><body><header><h1>Contoso</h1><nav><a href=\"/jobs\">Jobs</a></nav></header>"
                    "</body></html>",
                    "text/html", QStringLiteral("Contoso\nJobs"));
    expectReadWhole(QStringLiteral("later.html"),
                    "<!DOCTYPE html><html><body><nav>Home</nav><div id=\"posting\" style=\"display:none\">"
                    "<h1>Staff Engineer</h1><p>Apply by Friday</p></div></body></html>",
                    "text/html", QStringLiteral("Staff Engineer\nApply by Friday"));
}

// Pages that name no charset, in the encoding of the machine that wrote them,
// read as a browser shows them: bytes that are not UTF-8 are Windows-1252.
TEST_F(DocumentShapesTest, APostingWithoutADeclaredCharsetReadsAsABrowserShowsIt)
{
    m_controller->beginPresentation();
    const QByteArray cp1252 = "<html><head><title>Posting</title></head><body><h1>Senior Manager \x96 Caf\xE9 Holdings</h1>"
                              "<p>\x93Great coffee\x94 \x80 benefits, na\xEFve applicants welcome.</p></body></html>";
    const QString text = QStringLiteral("Senior Manager \u2013 Caf\u00E9 Holdings\n\u201CGreat coffee\u201D \u20AC benefits, "
                                        "na\u00EFve applicants welcome.");
    expectReadWhole(QStringLiteral("posting.html"), cp1252, "text/html", text);
    // A charset this reader does not know is as good as none.
    expectReadWhole(QStringLiteral("posting.htm"),
                    "<html><head><meta charset=\"x-unheard-of\"></head><body><p>Caf\xE9</p></body></html>", "text/html",
                    QStringLiteral("Caf\u00E9"));
}

// A page saved by a browser as one file (MHTML): its page, not the MIME
// message around it, whether picked by name, sniffed or downloaded.
TEST_F(DocumentShapesTest, APageSavedByABrowserReadsAsItsPage)
{
    m_controller->beginPresentation();
    const QByteArray mhtml =
        "From: <Saved by Blink>\r\n"
        "Snapshot-Content-Location: https://careers.contoso.example/jobs/1\r\n"
        "Subject: =?utf-8?Q?Senior_Security_Engineer_=E2=80=93_Contoso?=\r\n"
        "Date: Tue, 4 Jun 2024 09:12:44 +0200\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Type: multipart/related;\r\n"
        "\ttype=\"text/html\";\r\n"
        "\tboundary=\"----MultipartBoundary--Ab3dE5gH7jK9mN1pQ3rS5tV7xZ9bD1fH3jL5nP7rT9----\"\r\n"
        "\r\n"
        "\r\n"
        "------MultipartBoundary--Ab3dE5gH7jK9mN1pQ3rS5tV7xZ9bD1fH3jL5nP7rT9----\r\n"
        "Content-Type: text/html\r\n"
        "Content-ID: <frame-4F2A9C1E0B7D@mhtml.blink>\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n"
        "Content-Location: https://careers.contoso.example/jobs/1\r\n"
        "\r\n"
        "<!DOCTYPE html><html lang=3D\"en\"><head><meta http-equiv=3D\"Content-Type\" content=3D\"text/html; charset=3DUTF-=\r\n"
        "8\"><link rel=3D\"stylesheet\" type=3D\"text/css\" href=3D\"cid:css-11@mhtml.blink\" /><title>Senior Security =\r\n"
        "Engineer</title></head><body><nav><a href=3D\"https://careers.contoso.example/\">Home</a></nav><main><h1>Senior=\r\n"
        " Security Engineer</h1><p>Portland, Oregon =E2=80=93 full time</p><p>You will lead incident response.</p></mai=\r\n"
        "n></body></html>\r\n"
        "------MultipartBoundary--Ab3dE5gH7jK9mN1pQ3rS5tV7xZ9bD1fH3jL5nP7rT9----\r\n"
        "Content-Type: text/css\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n"
        "Content-Location: cid:css-11@mhtml.blink\r\n"
        "\r\n"
        "@charset \"utf-8\";\r\n\r\nh1 { font-size: 2em; }\r\n"
        "------MultipartBoundary--Ab3dE5gH7jK9mN1pQ3rS5tV7xZ9bD1fH3jL5nP7rT9----\r\n"
        "Content-Type: image/png\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "Content-Location: https://careers.contoso.example/logo.png\r\n"
        "\r\n"
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==\r\n"
        "------MultipartBoundary--Ab3dE5gH7jK9mN1pQ3rS5tV7xZ9bD1fH3jL5nP7rT9------\r\n";
    expectReadWhole(QStringLiteral("posting.mhtml"), mhtml, "multipart/related",
                    QStringLiteral("Senior Security Engineer\nPortland, Oregon \u2013 full time\nYou will lead incident response."));
}

// A document saved by a word processor (documents/word-features.docx,
// written by LibreOffice from word-features.fodt beside it): a phone number
// held together by non-breaking hyphens, a footnote, a bulleted and a
// numbered list, as the word processor shows them.
TEST_F(DocumentShapesTest, AWordProcessorsDocumentReadsAsItShowsIt)
{
    m_controller->beginPresentation();
    QFile file(TestEnvironment::sourcePath(QStringLiteral("Tests/Preparation/documents/word-features.docx")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    expectReadWhole(QStringLiteral("resume.docx"), file.readAll(),
                    "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
                    QStringLiteral("Sam Rivera \u00B7 555\u2011201\u20114477\nSecurity Manager, Contoso Ltd[1] (2012-2019)\n"
                                   "\u2022\tLed a team of eight analysts\n\u2022\tBuilt the incident response plan\n1.\tContain\n"
                                   "2.\tRecover\n[1]\tContoso was bought by Fabrikam in 2020."));
}

// Resumes set in two columns by a word processor (documents/: a sidebar
// and the main column in a two-column section, and in a table used for the
// layout, as LibreOffice prints them to PDF): each column reads whole, never
// line by line across the page.
TEST_F(DocumentShapesTest, TwoColumnResumesReadAColumnAtATime)
{
    m_controller->beginPresentation();
    const QString sidebar = QStringLiteral("Education\nState University, 2008\nB.S. Computer Science\nSkills\nIncident response\n"
                                           "Threat modelling\nCloud security\nTeam leadership\nCertifications\nCISSP, 2014\n"
                                           "CISM, 2016");
    struct Case
    {
        const char *file;
        QString text;
    };
    const QList<Case> cases = {
        {"columns-resume.pdf",
         QStringLiteral("Sam Rivera\nsam.rivera@example.com \u00B7 Portland, Oregon\n") + sidebar
             + QStringLiteral("\nExperience\nSecurity Manager, Contoso Ltd\n(2012-2019)\nLed a team of eight analysts who\n"
                              "watched the company's networks\naround the clock.\nBuilt the incident response plan\n"
                              "that cut containment from two days\nto four hours.\nSecurity Analyst, Fabrikam Inc\n(2008-2012)\n"
                              "Reviewed firewall rules for forty\noffices and retired the ones nobody\nused.\n"
                              "Ran the yearly phishing exercise\nand trained new staff.")},
        {"table-resume.pdf",
         QStringLiteral("Sam Rivera\nsam.rivera@example.co\nm\nPortland, Oregon\n") + sidebar
             + QStringLiteral("\nExperience\nSecurity Manager, Contoso Ltd (2012-2019)\nLed a team of eight analysts who watched the\n"
                              "company's networks around the clock and answered\nevery alert within fifteen minutes.\n"
                              "Built the incident response plan that cut the time to\ncontain an attack from two days to four hours.\n"
                              "Security Analyst, Fabrikam Inc (2008-2012)\nReviewed firewall rules for forty offices and retired the\n"
                              "ones nobody used.\nRan the yearly phishing exercise and trained new staff\non what to report.\nSummary\n"
                              "Security leader with a decade of hands-on work in\ndetection and response, looking for a role that builds a\n"
                              "team from the ground up.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        QFile file(TestEnvironment::sourcePath(QStringLiteral("Tests/Preparation/documents/") + QLatin1String(c.file)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        expectReadWhole(QStringLiteral("resume.pdf"), file.readAll(), "application/pdf", c.text);
    }
}

// A resume builder places each box of its design on the page, a sidebar
// beside the main column, and may draw them row by row across the page: the
// sidebar still reads whole, then the main column, under the full-width name.
TEST_F(DocumentShapesTest, AResumeBuildersSidebarReadsWhole)
{
    using TestDocuments::PlacedText;
    const QStringList sidebar = {QStringLiteral("CONTACT"), QStringLiteral("sam@example.com"), QStringLiteral("555\u2011201\u20114477"),
                                 QStringLiteral("EDUCATION"), QStringLiteral("State University, 2008"), QStringLiteral("SKILLS"),
                                 QStringLiteral("Incident response"), QStringLiteral("Cloud security")};
    const QStringList main = {QStringLiteral("EXPERIENCE"), QStringLiteral("Security Manager, Contoso Ltd (2012-2019)"),
                              QStringLiteral("Led a team of eight analysts who answered every alert"),
                              QStringLiteral("within fifteen minutes, day and night."),
                              QStringLiteral("Security Analyst, Fabrikam Inc (2008-2012)"),
                              QStringLiteral("Reviewed firewall rules for forty offices."),
                              QStringLiteral("Ran the yearly phishing exercise."), QStringLiteral("Trained new staff."),
                              QStringLiteral("Wrote the team's first playbooks."), QStringLiteral("Cut false alarms by half.")};
    QList<PlacedText> pieces{{40, 50, 22, QStringLiteral("SAM RIVERA \u2014 SECURITY LEADER")}};
    for (qsizetype row = 0; row < std::max(sidebar.size(), main.size()); ++row) {
        // Level lines drawn across the page, the main column first.
        if (row < main.size())
            pieces.append({210, 110 + 17.0 * row, 11, main.at(row)});
        if (row < sidebar.size())
            pieces.append({40, 110 + 17.0 * row, 11, sidebar.at(row)});
    }
    pieces.append({40, 800, 9, QStringLiteral("References available on request")});
    const auto read = DocumentTextImport::readFileContents(m_dir.write(QStringLiteral("builder.pdf"), TestDocuments::placedTextPdf(pieces)));
    EXPECT_EQ(read.text.value_or(QString()).toStdString(),
              (QStringList{QStringLiteral("SAM RIVERA \u2014 SECURITY LEADER")} + sidebar + main
               + QStringList{QStringLiteral("References available on request")})
                  .join(QLatin1Char('\n'))
                  .toStdString());
}

// Prose set in two columns (documents/newsletter.pdf from newsletter.fodt)
// reads one column after the other, though their lines sit level; a table
// (controls-table.pdf from controls-table.html, as a word processor prints
// it) reads row by row, each cell whole.
TEST_F(DocumentShapesTest, ColumnsOfProseReadInTurnAndTablesRowByRow)
{
    const auto sourceFile = [](const char *name) {
        QFile file(TestEnvironment::sourcePath(QStringLiteral("Tests/Preparation/documents/") + QLatin1String(name)));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        return file.readAll();
    };
    const auto read = [this](const QByteArray &pdf) {
        return DocumentTextImport::readFileContents(m_dir.write(QStringLiteral("document.pdf"), pdf)).text.value_or(QString());
    };

    QStringList paragraphs;
    const QRegularExpression paragraph(QStringLiteral("<text:p>(Paragraph [^<]*)</text:p>"));
    for (const QRegularExpressionMatch &match : paragraph.globalMatch(QString::fromUtf8(sourceFile("newsletter.fodt"))))
        paragraphs << match.captured(1);
    ASSERT_EQ(paragraphs.size(), 6);
    const QString newsletter = read(sourceFile("newsletter.pdf"));
    EXPECT_EQ(QString(newsletter).replace(QLatin1Char('\n'), QLatin1Char(' ')).toStdString(),
              (QStringLiteral("Quarterly security newsletter ") + paragraphs.join(QLatin1Char(' '))
               + QStringLiteral(" Full-width closing line after the columns."))
                  .toStdString());

    EXPECT_EQ(read(sourceFile("controls-table.pdf")).toStdString(),
              "Controls in scope\nControl\nOwner\nWhat the auditors check\nAccess\nreviews\nSecurity\nteam\n"
              "Every account with administrator rights is reviewed\neach quarter and removed when unused\nBackups\nOperations\n"
              "Restores are tested monthly\nIncident\nresponse\nSecurity\nteam\n"
              "A written plan, a yearly exercise and a record of every\nincident with its timeline\nVendor risk\nProcuremen\nt\n"
              "Questionnaires for new vendors\nEnd of table.");
}

// Old pages close almost nothing: hundreds of list items, paragraphs, spans
// and table rows left open read whole, as browsers show them.
TEST_F(DocumentShapesTest, OldPagesThatLeaveHundredsOfTagsOpenReadWhole)
{
    m_controller->beginPresentation();
    constexpr int count = 300;
    const auto page = [](const QByteArray &body) {
        return "<html><head><title>Jobs</title></head><body>" + body + "</body></html>";
    };
    struct Case
    {
        const char *name;
        QByteArray html;
    };
    const QList<Case> cases = {
        {"items with links", page("<ul>" + repeated(count, [](int i) { return "<li><a href=\"/p\">Point " + QByteArray::number(i); })
                                  + "</ul><p>Apply by Friday")},
        {"paragraphs with fonts",
         page(repeated(count, [](int i) { return "<p><font face=\"Arial\">Point " + QByteArray::number(i); })
              + "<p>Apply by Friday")},
        {"spans and breaks", page(repeated(count, [](int i) { return "<span>Point " + QByteArray::number(i) + "<br>"; })
                                  + "<p>Apply by Friday")},
        {"divisions", page(repeated(count, [](int i) { return "<div>Point " + QByteArray::number(i); })
                           + "<p>Apply by Friday")},
        {"table rows with a font",
         page("<table>" + repeated(count, [](int i) { return "<tr><td><font size=\"2\">Point " + QByteArray::number(i) + "</td></tr>"; })
              + "</table><p>Apply by Friday")},
        {"table rows inside a font",
         page("<table>" + repeated(count, [](int i) { return "<font size=\"2\"><tr><td>Point " + QByteArray::number(i); })
              + "</table><p>Apply by Friday")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectReadWhole(QStringLiteral("jobs.htm"), c.html, "text/html", pointLines(count));
    }
}

// Shapes that cost a parser more than their size: read whole where they are
// cheap, refused with their cause where they are not, never cut.
TEST_F(DocumentShapesTest, HostileShapesAreReadWholeOrRefusedWithTheirCause)
{
    m_options.policy.documentMaxBytes = 20 * 1024 * 1024;
    makeController();
    m_controller->beginPresentation();
    const QByteArray deepNoEnds = "<html><body>" + QByteArray("<b>").repeated(100000) + "Apply by Friday</body></html>";
    const QByteArray deepAndEnds = "<html><body>" + QByteArray("<b>").repeated(20000) + "Apply by Friday"
        + QByteArray("</i>").repeated(100000) + "</body></html>";
    const QByteArray nestedDivs =
        "<html><body>" + QByteArray("<div>").repeated(100000) + "deep" + QByteArray("</div>").repeated(100000) + "</body></html>";
    const QByteArray hugeText = "<html><body><p>" + QByteArray(15 * 1024 * 1024, 'x') + "</p></body></html>";

    expectReadWhole(QStringLiteral("deep.html"), deepNoEnds, "text/html", QStringLiteral("Apply by Friday"));
    expectRefused(QStringLiteral("costly.html"), deepAndEnds, "text/html", kNestedTooDeeply);
    expectRefused(QStringLiteral("nested.html"), nestedDivs, "text/html", kNestedTooDeeply);
    expectRefused(QStringLiteral("huge.html"), hugeText, "text/html",
                  QStringLiteral("Couldn't read the document: its text is longer than %1 characters.")
                      .arg(ReadBudget::defaultMaxTextChars));

    // Each tag costs the parser something, an end tag of nothing open most:
    // past what it reads in time, a page is refused before it is parsed.
    const QString crowded = m_dir.write(QStringLiteral("crowded.html"),
                                        "<html><body>" + QByteArray("</a>").repeated(4 * 1000 * 1000) + "</body></html>");
    DocumentReadJob job(DocumentReadRequest::file(crowded), ReadBudget());
    QSignalSpy read(&job, &DocumentReadJob::finished);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return read.count() == 1; }, std::chrono::seconds(30)));
    EXPECT_EQ(read.at(0).at(0).value<FileText>().readerError,
              QStringLiteral("Couldn't read the document: it has more than 3829787 tags."));
}

// Text saved as UTF-16 without a byte-order mark (as some Windows tools
// write it) reads as the text it is, never with a zero between letters; bytes
// with zeros that are no text are named as a format not read.
TEST_F(DocumentShapesTest, Utf16WithoutAMarkReadsAsItsText)
{
    m_controller->beginPresentation();
    const QString ascii = QStringLiteral("Senior Engineer\r\nLocation: Lisbon\r\nApply by Friday");
    const QString accented = QStringLiteral("Résumé “required”\nSalary: 90,000 €\n東京 or remote");
    for (const QString &text : {ascii, accented}) {
        for (const auto order : {QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
            SCOPED_TRACE(text.toStdString() + (order == QStringConverter::Utf16LE ? " LE" : " BE"));
            expectReadWhole(QStringLiteral("posting.txt"), utf16(text, order), "text/plain", text);
        }
    }
    // A page saved the same way is read as a page.
    expectReadWhole(QStringLiteral("posting.html"),
                    utf16(QStringLiteral("<html><body><h1>Café lead</h1><p>Apply by Friday</p></body></html>"),
                          QStringConverter::Utf16LE),
                    "text/html", QStringLiteral("Café lead\nApply by Friday"));

    // The knowledge base reads text the same way.
    const QString knowledge = m_dir.write(QStringLiteral("notes.txt"), utf16(accented, QStringConverter::Utf16LE));
    DocumentReadJob job(DocumentReadRequest::knowledgeFile(knowledge), ReadBudget());
    QSignalSpy read(&job, &DocumentReadJob::finished);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return read.count() == 1; }, std::chrono::seconds(30)));
    EXPECT_EQ(read.at(0).at(0).value<FileText>().text, std::optional<QString>(accented));

    // Zeros in no pattern of text: a program, not a posting.
    QByteArray program("\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0\x01\0\0\0", 24);
    program += QByteArray(64, '\0');
    const QString notRead = QStringLiteral(
        "Couldn't read the document: its format is not one Kelvrin reads (PDF, DOCX, RTF, HTML or text).");
    for (const auto &[name, bytes] : {std::pair{QStringLiteral("tool.txt"), program},
                                      std::pair{QStringLiteral("noise.txt"), QByteArray("a\0\x01\0b\0\x02\0", 8)}}) {
        const QString path = m_dir.write(name, bytes);
        m_controller->setJdText(QStringLiteral("kept"));
        importFileAndWait(path, JDImportController::ImportTarget::jobDescription);
        EXPECT_EQ(m_controller->importError(), std::optional<QString>(notRead)) << name.toStdString();
        EXPECT_EQ(m_controller->jdText(), QStringLiteral("kept"));
    }
}

// Web apps export to Word as a document whose body embeds an HTML page (or
// a web archive, or text) at its place: that text is the document's.
TEST_F(DocumentShapesTest, WordDocumentsWithEmbeddedPagesReadWhole)
{
    m_controller->beginPresentation();
    const QByteArray page = "<html><head><meta charset=\"utf-8\"><style>p{margin:0}</style></head><body>"
                            "<h1>Staff Engineer</h1><p>Lead the platform team in Zürich.</p>"
                            "<ul><li>Go</li><li>Kubernetes</li></ul></body></html>";
    const QString pageText = QStringLiteral("Staff Engineer\nLead the platform team in Zürich.\nGo\nKubernetes");
    const QByteArray archive = "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"----=_NextPart_01\"\r\n\r\n"
                               "This document is a Single File Web Page.\r\n\r\n------=_NextPart_01\r\n"
                               "Content-Location: file:///C:/chunk.htm\r\nContent-Transfer-Encoding: quoted-printable\r\n"
                               "Content-Type: text/html; charset=\"utf-8\"\r\n\r\n"
                               "<html><body><h1>Staff Engineer</h1><p>Lead the platform team in Z=C3=BCrich.</p><ul><li=\r\n"
                               ">Go</li><li>Kubernetes</li></ul></body></html>\r\n\r\n------=_NextPart_01\r\n"
                               "Content-Location: file:///C:/image001.png\r\nContent-Transfer-Encoding: base64\r\n"
                               "Content-Type: image/png\r\n\r\niVBORw0KGgo=\r\n\r\n------=_NextPart_01--\r\n";
    const QString around = TestDocuments::paragraph(QStringLiteral("Posted by Northwind")) + QStringLiteral("<w:altChunk r:id=\"chunk1\"/>")
        + TestDocuments::paragraph(QStringLiteral("Apply by Friday"));
    const QString aroundText = QStringLiteral("Posted by Northwind\n") + pageText + QStringLiteral("\nApply by Friday");
    struct Case
    {
        const char *name;
        QString body;
        TestDocuments::EmbeddedPart part;
        QString text;
    };
    const QList<Case> cases = {
        {"a page between paragraphs", around,
         {QStringLiteral("chunk1"), QStringLiteral("word/afchunk.htm"), QStringLiteral("text/html"), page}, aroundText},
        {"a page alone", QStringLiteral("<w:altChunk r:id=\"chunk1\"/>"),
         {QStringLiteral("chunk1"), QStringLiteral("word/afchunk.htm"), QStringLiteral("text/html"), page}, pageText},
        {"a web archive", around,
         {QStringLiteral("chunk1"), QStringLiteral("word/afchunk.mht"), QStringLiteral("message/rfc822"), archive},
         aroundText},
        {"text", around,
         {QStringLiteral("chunk1"), QStringLiteral("afchunk.txt"), QStringLiteral("text/plain"),
          QByteArray("Lead the platform team.\r\nGo, Kubernetes\r\n")},
         QStringLiteral("Posted by Northwind\nLead the platform team.\r\nGo, Kubernetes\nApply by Friday")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectReadWhole(QStringLiteral("posting.docx"), TestDocuments::docxWithParts(c.body, {c.part}),
                        "application/vnd.openxmlformats-officedocument.wordprocessingml.document", c.text);
    }

    // An embedded part of a format not read leaves the document unread, with the cause.
    expectRefused(QStringLiteral("sheet.docx"),
                  TestDocuments::docxWithParts(around, {{QStringLiteral("chunk1"), QStringLiteral("word/sheet.xlsx"),
                                                         QStringLiteral("application/vnd.ms-excel"), QByteArray("PK")}}),
                  "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
                  QStringLiteral("Couldn't read the document: it embeds a part in a format Kelvrin does not read."));
}

// A document with no text never empties an editor that holds text: the
// editor keeps it and the error line says why.
TEST_F(DocumentShapesTest, ADocumentWithoutTextLeavesTheEditorAsItWas)
{
    m_controller->beginPresentation();
    const QList<QPair<QString, QByteArray>> empties = {
        {QStringLiteral("empty.rtf"), "{\\rtf1\\ansi}"},
        {QStringLiteral("empty.docx"), TestDocuments::docx(QStringLiteral("<w:p/><w:p><w:r><w:t> </w:t></w:r></w:p>"))},
        {QStringLiteral("blank.txt"), "\n \n"},
    };
    for (const auto &[name, bytes] : empties) {
        const QString path = m_dir.write(name, bytes);
        m_controller->setJdText(QStringLiteral("kept"));
        importFileAndWait(path, JDImportController::ImportTarget::jobDescription);
        EXPECT_EQ(m_controller->jdText(), QStringLiteral("kept")) << name.toStdString();
        EXPECT_EQ(m_controller->importError(),
                  std::optional<QString>(
                      QStringLiteral("The selected file has no text, so the job description was left as it was.")))
            << name.toStdString();
        m_model->setResumeContent(QStringLiteral("kept"));
        importFileAndWait(path, JDImportController::ImportTarget::resume);
        EXPECT_EQ(m_model->resumeContent(), QStringLiteral("kept")) << name.toStdString();
        EXPECT_EQ(m_controller->importError(),
                  std::optional<QString>(QStringLiteral("The resume file has no text, so the resume was left as it was.")))
            << name.toStdString();
    }
}

// A page saved from a site that draws everything with scripts holds nothing
// but them: the error line says the page has no text to read.
TEST_F(DocumentShapesTest, AScriptShellSaysThePageHasNoText)
{
    m_controller->beginPresentation();
    const QList<QPair<QString, QByteArray>> shells = {
        {QStringLiteral("app.html"),
         "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Careers</title>"
         "<script defer src=\"/static/js/main.4f1c.js\"></script></head><body><noscript>You need to enable JavaScript to "
         "run this app.</noscript><div id=\"root\"></div></body></html>"},
        {QStringLiteral("redirect.htm"), "<script>window.location.replace('https://careers.contoso.example/jobs/1')</script>"},
        {QStringLiteral("saved"), "<!doctype html><html><head><script>var jobs = [];</script></head><body></body></html>"},
    };
    for (const auto &[name, bytes] : shells) {
        const QString path = m_dir.write(name, bytes);
        m_controller->setJdText(QStringLiteral("kept"));
        importFileAndWait(path, JDImportController::ImportTarget::jobDescription);
        EXPECT_EQ(m_controller->jdText(), QStringLiteral("kept")) << name.toStdString();
        EXPECT_EQ(m_controller->importError().value_or(QString()).toStdString(),
                  "The selected page has no text to read, so the job description was left as it was.")
            << name.toStdString();
        m_model->setResumeContent(QStringLiteral("kept"));
        importFileAndWait(path, JDImportController::ImportTarget::resume);
        EXPECT_EQ(m_model->resumeContent(), QStringLiteral("kept")) << name.toStdString();
        EXPECT_EQ(m_controller->importError().value_or(QString()).toStdString(),
                  "The resume page has no text to read, so the resume was left as it was.")
            << name.toStdString();
    }
}

// Text deleted with tracked changes is not the document's text, in RTF as in
// Word's own format; inserted text is.
TEST_F(DocumentShapesTest, TrackedDeletionsInRtfAreLeftOut)
{
    m_controller->beginPresentation();
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252{\\*\\revtbl{Unknown;}{Dana;}}"
                           "{\\pard Salary: {\\deleted\\revauthdel1\\revdttmdel1 $90,000}"
                           "{\\revised\\revauth1\\revdttm1 $120,000} a year.\\par}"
                           "{\\pard\\deleted\\revauthdel1 Remote only.\\par}"
                           "{\\pard Hybrid \\deleted in Porto \\deleted0 in Lisbon\\deleted , Porto\\plain  and Berlin.\\par}}";
    expectReadWhole(QStringLiteral("posting.rtf"), rtf, "application/rtf",
                    QStringLiteral("Salary: $120,000 a year.\nHybrid in Lisbon and Berlin.\n"));
}

// Groups nested past what the reader affords are refused with that cause;
// nesting as deep as real documents go reads.
TEST_F(DocumentShapesTest, DeeplyNestedRtfSaysWhy)
{
    m_options.policy.documentMaxBytes = 4 * 1024 * 1024;
    makeController();
    m_controller->beginPresentation();
    const auto nested = [](int depth) {
        return QByteArray("{\\rtf1\\ansi ") + QByteArray(depth, '{') + "Apply by Friday" + QByteArray(depth + 1, '}');
    };
    expectReadWhole(QStringLiteral("nested.rtf"), nested(300), "application/rtf", QStringLiteral("Apply by Friday"));
    // A million groups: two megabytes of braces.
    expectRefused(QStringLiteral("deep.rtf"), nested(1000 * 1000), "application/rtf", kNestedTooDeeply);
}
