#include "DocumentTextImport.h"
#include "DocxTextReader.h"
#include "EditorTextShape.h"
#include "FakeWebSourcesService.h"
#include "JDImportView.h"
#include "PrepFixture.h"
#include "ScratchFolder.h"
#include "TestDocuments.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDate>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <tuple>

// Documents shaped like the ones people import (manuals, reports, careers
// pages, resumes) must read whole; shapes that no editor can lay out quickly
// are refused with their own reason, never cut.
namespace {

// Prose wrapped into lines of about `width` characters, as a PDF or a text file lays it out.
QStringList wrappedLines(qsizetype characters, qsizetype width = 72)
{
    const QStringList words = TestDocuments::prose(characters).split(QLatin1Char(' '));
    QStringList lines;
    QString line;
    for (const QString &word : words) {
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

// A manual of `pages` pages of 38 lines, each page under a numbered heading.
QStringList manualPages(int pages)
{
    const QStringList lines = wrappedLines(qsizetype(pages) * 37 * 72);
    QStringList result;
    for (int page = 0; page < pages; ++page) {
        QStringList body{QStringLiteral("Section %1: Operating the service").arg(page + 1)};
        body += lines.mid(qsizetype(page) * 37, 37);
        result << body.join(QLatin1Char('\n'));
    }
    return result;
}

// A report of paragraphs of about 900 characters, blank lines between.
QString report(qsizetype characters)
{
    QString text;
    int paragraph = 0;
    while (text.size() < characters)
        text += QStringLiteral("%1. Findings\n").arg(++paragraph) + TestDocuments::prose(900) + QStringLiteral("\n\n");
    return text;
}

class RealDocumentTest : public ::testing::Test
{
protected:
    ScratchFolder m_dir;
};

// The default limits without their deadline: these check what the limits
// admit and which one stops a read, and the sanitizer build on a busy core
// runs past the ten seconds first. Reading speed is PrepImportBench's business.
ReadBudget withoutDeadline()
{
    return ReadBudget(std::chrono::hours(1), ReadBudget::defaultMaxPages, ReadBudget::defaultMaxTextChars);
}

} // namespace

TEST(EditorTextShapeTest, RefusesWhatAnEditorCannotLayOutQuickly)
{
    using Stop = ReadBudget::Stop;
    const qsizetype limit = ReadBudget::defaultMaxTextChars;
    // Punctuation weighs as any sign does: the limits are tried on characters alone.
    const auto chinese = [](qsizetype length, bool punctuated = true) {
        QString text;
        for (qsizetype i = 0; i < length; ++i)
            text += punctuated && i % 30 == 29 ? QChar(u'，') : QChar(char16_t(0x4E00 + i % 500));
        return text;
    };
    const auto thai = [](qsizetype length) {
        const QString phrase = QStringLiteral("ความปลอดภัยของระบบ ");
        return phrase.repeated(length / phrase.size() + 1).left(length);
    };
    QString longUrl = QStringLiteral("https://example.com/") + QString(3000, u'a');
    const QString twoThirdsRun(EditorTextShape::maxRunChars * 2 / 3, u'z');
    const auto dateLines = [](int count) {
        QStringList lines;
        for (int i = 0; i < count; ++i)
            lines << QDate(2020, 1, 1).addDays(i).toString(Qt::ISODate);
        return lines.join(QLatin1Char('\n'));
    };
    const auto numbers = [](qsizetype length) {
        QString text;
        for (int i = 0; text.size() < length; ++i)
            text += QString::number(1000 + i % 9000) + QLatin1Char(' ');
        return text.left(length);
    };
    struct Case
    {
        const char *name;
        QString text;
        Stop expected;
    };
    const QList<Case> cases = {
        {"a report of the full length", report(limit - 2000), Stop::none},
        {"one character past the length", QString(limit + 1, u'a'), Stop::tooMuchText},
        {"as many lines as admitted", QString(EditorTextShape::maxLines - 1, u'\n'), Stop::none},
        {"lines ended by CR LF", QStringLiteral("\r\n").repeated(EditorTextShape::maxLines - 1), Stop::none},
        {"one line too many", QString(EditorTextShape::maxLines, u'\n'), Stop::tooManyLines},
        {"a posting's 12,500-character legal paragraph", TestDocuments::prose(12500), Stop::none},
        {"a paragraph of prose as long as admitted", TestDocuments::prose(EditorTextShape::maxSimpleLineChars),
         Stop::none},
        {"a paragraph one past the limit", TestDocuments::prose(EditorTextShape::maxSimpleLineChars + 1),
         Stop::lineTooLong},
        {"lines ended by carriage returns", QStringLiteral("a\r").repeated(20000), Stop::none},
        {"an 11,900-character Chinese paragraph", chinese(11900), Stop::none},
        {"a Chinese paragraph as long as admitted", chinese(EditorTextShape::maxCjkLineChars, false), Stop::none},
        {"a Chinese paragraph one past the limit", chinese(EditorTextShape::maxCjkLineChars + 1, false),
         Stop::lineTooLong},
        {"a Thai paragraph as long as admitted", thai(EditorTextShape::maxComplexLineChars), Stop::none},
        {"a Thai paragraph well past the limit", thai(EditorTextShape::maxComplexLineChars * 12 / 10),
         Stop::lineTooLong},
        {"a long address", longUrl, Stop::none},
        {"an unbroken run as long as admitted", QString(EditorTextShape::maxRunChars, u'x'), Stop::none},
        {"one unbroken word", QString(EditorTextShape::maxRunChars + 1, u'x'), Stop::wordTooLong},
        {"an unbroken word among words",
         TestDocuments::prose(2000) + QLatin1Char(' ') + QString(EditorTextShape::maxRunChars + 1, u'y')
             + QLatin1Char(' ') + TestDocuments::prose(200),
         Stop::wordTooLong},
        // Lines and words that end in a number: Qt's line breaking finds no
        // break after them, but the editor wraps at every line end and space.
        {"a column of dates, one a line", dateLines(40000), Stop::none},
        {"a paragraph of numbers", numbers(EditorTextShape::maxRunChars * 3), Stop::none},
        {"a no-break space joins a run", QString(EditorTextShape::maxRunChars / 2, u'x') + QChar(0x00A0)
             + QString(EditorTextShape::maxRunChars / 2, u'x'),
         Stop::wordTooLong},
        // Each admitted alone, together they cost the paragraph past its limit.
        {"two long runs in one paragraph", twoThirdsRun + QLatin1Char(' ') + twoThirdsRun, Stop::lineTooLong},
        {"two long runs on lines of their own", twoThirdsRun + QLatin1Char('\n') + twoThirdsRun, Stop::none},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EditorTextShape::check(c.text, limit), c.expected) << c.name;
}

// A 36-page manual, a 73-page one, a 200,000-character report and a careers
// page with more navigation than text read whole, as a job description or
// a resume would (the page's navigation is not its text).
TEST_F(RealDocumentTest, ManualsReportsAndCareersPagesReadWhole)
{
    const QString reportText = report(200000);
    QString careers = QStringLiteral("<!doctype html><html><head><title>Careers</title></head><body><nav><ul>");
    for (int i = 0; i < 1500; ++i)
        careers += QStringLiteral("<li><a href=\"/jobs/%1\">Opening %1 in Engineering</a></li>").arg(i);
    careers += QStringLiteral("</ul></nav><main><h1>Staff Security Engineer</h1>");
    for (const QString &line : wrappedLines(20000, 400))
        careers += QStringLiteral("<p>%1</p>").arg(line);
    careers += QStringLiteral("</main></body></html>");
    QString docxBody;
    for (const QString &paragraph : reportText.split(QLatin1Char('\n')))
        docxBody += TestDocuments::paragraph(paragraph);

    struct Case
    {
        QString path;
        qsizetype atLeast;
        QString contains;
    };
    const QList<Case> cases = {
        {m_dir.write("manual-36.pdf", TestDocuments::textPdf(manualPages(36))), 80000, "Section 36: Operating the service"},
        {m_dir.write("manual-73.pdf", TestDocuments::textPdf(manualPages(73))), 190000, "Section 73: Operating the service"},
        {m_dir.write("report.txt", reportText.toUtf8()), 199000, "200. Findings"},
        {m_dir.write("report.docx", TestDocuments::docx(docxBody)), 199000, "200. Findings"},
        {m_dir.write("careers.html", careers.toUtf8()), 20000, "Staff Security Engineer"},
    };
    for (const Case &c : cases) {
        const DocumentTextImport::FileText read = DocumentTextImport::readFileContents(c.path, withoutDeadline());
        ASSERT_TRUE(read.text.has_value()) << c.path.toStdString() << ": " << read.readerError.toStdString();
        EXPECT_GE(read.text->size(), c.atLeast) << c.path.toStdString();
        EXPECT_TRUE(read.text->contains(c.contains)) << c.path.toStdString();
        EXPECT_TRUE(read.readerError.isEmpty());
    }
}

// Text past what an editor lays out quickly is refused whole, with the limit
// it passed, from a file as from a page.
TEST_F(RealDocumentTest, UnbrokenRunsAndEndlessParagraphsAreRefusedWithTheirReason)
{
    const ReadBudget budget;
    const QString word = m_dir.write("word.txt", QByteArray(50000, 'x'));
    const QString paragraph = m_dir.write("paragraph.txt", TestDocuments::prose(400000).toUtf8());
    const QString page = m_dir.write("page.html", "<html><body><p>" + QByteArray(50000, 'x') + "</p></body></html>");
    EXPECT_EQ(DocumentTextImport::readFileContents(word).readerError, budget.failureText(ReadBudget::Stop::wordTooLong));
    EXPECT_EQ(DocumentTextImport::readFileContents(paragraph).readerError,
              budget.failureText(ReadBudget::Stop::lineTooLong));
    const auto read = DocumentTextImport::readFileContents(page);
    EXPECT_FALSE(read.text.has_value());
    EXPECT_EQ(read.readerError, budget.failureText(ReadBudget::Stop::wordTooLong));
    QString error;
    EXPECT_FALSE(DocumentTextImport::readDataContents(QByteArray(50000, 'x'), QUrl("https://a.example/x"),
                                                      "text/plain", &error)
                     .has_value());
    EXPECT_EQ(error, budget.failureText(ReadBudget::Stop::wordTooLong));
}

// Each refusal names its real cause, checked before the length.
TEST_F(RealDocumentTest, RefusalsNameTheirCause)
{
    const ReadBudget budget;
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png += QByteArray(60000, '\x7f');
    QByteArray cp1252;
    while (cp1252.size() < 84 * 1024)
        cp1252 += "Caf\xe9 cr\xe8me \x96 r\xe9sum\xe9 \x93quoted\x94\n";
    const QString large = m_dir.filePath("large.txt");
    {
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(DocumentTextImport::maxFileBytes + 1));
    }
    struct Case
    {
        QString path;
        ReadBudget::Stop stop;
    };
    const QList<Case> cases = {
        {m_dir.write("picture.png", png), ReadBudget::Stop::unsupportedFormat},
        {m_dir.write("picture", png), ReadBudget::Stop::unsupportedFormat},
        {m_dir.write("legacy.txt", cp1252), ReadBudget::Stop::notUtf8Text},
        {m_dir.write("legacy", cp1252), ReadBudget::Stop::notUtf8Text},
        {large, ReadBudget::Stop::fileTooLarge},
    };
    for (const Case &c : cases) {
        const auto read = DocumentTextImport::readFileContents(c.path, withoutDeadline());
        EXPECT_FALSE(read.text.has_value()) << c.path.toStdString();
        EXPECT_EQ(read.readerError, budget.failureText(c.stop)) << c.path.toStdString();
    }
}

// A Word table of 3,000 rows compresses far better than prose (about 126:1)
// and reads whole; a part that inflates past the cap says so.
TEST_F(RealDocumentTest, AWordTableThatCompressesWellReadsAndAnInflationBombSaysWhy)
{
    QString rows;
    const QString cellProperties = QStringLiteral(
        "<w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/><w:tcBorders><w:top w:val=\"single\" w:sz=\"4\"/>"
        "<w:bottom w:val=\"single\" w:sz=\"4\"/></w:tcBorders><w:shd w:val=\"clear\" w:fill=\"FFFFFF\"/></w:tcPr>");
    for (int row = 0; row < 3000; ++row) {
        rows += QStringLiteral("<w:tr>");
        for (int cell = 0; cell < 4; ++cell)
            rows += QStringLiteral("<w:tc>") + cellProperties
                + TestDocuments::paragraph(cell == 0 ? QStringLiteral("Row %1").arg(row) : QStringLiteral("ok"))
                + QStringLiteral("</w:tc>");
        rows += QStringLiteral("</w:tr>");
    }
    const QByteArray table = TestDocuments::docx(QStringLiteral("<w:tbl>") + rows + QStringLiteral("</w:tbl>"));
    const auto read = DocxTextReader::readBounded(table, withoutDeadline());
    ASSERT_TRUE(read.text.has_value());
    EXPECT_TRUE(read.text->contains(QStringLiteral("Row 2999")));

    // Empty runs: no text at all, ever more markup.
    const QByteArray bomb = TestDocuments::docx(QStringLiteral("<w:r/>").repeated(6 * 1024 * 1024));
    const auto refused = DocxTextReader::readBounded(bomb, withoutDeadline());
    EXPECT_FALSE(refused.text.has_value());
    EXPECT_EQ(refused.stop, ReadBudget::Stop::inflatesTooFar);
    EXPECT_EQ(ReadBudget().failureText(refused.stop),
              QStringLiteral("Couldn't read the document: its text part unpacks to more than 32 MB."));
}

// One paragraph of millions of characters: reading stops as soon as the text
// passes the limit, though the parser has not handed any of it on yet, having
// inflated the part only that far (prose is one byte a character).
TEST_F(RealDocumentTest, ALongDocxParagraphStopsSoonAfterTheLimit)
{
    const QByteArray docx = TestDocuments::docx(TestDocuments::paragraph(TestDocuments::prose(20 * 1000 * 1000)));
    const auto read = DocxTextReader::readBounded(docx, withoutDeadline());
    EXPECT_FALSE(read.text.has_value());
    EXPECT_EQ(read.stop, ReadBudget::Stop::tooMuchText);
    EXPECT_LT(read.inflatedBytes, ReadBudget::defaultMaxTextChars + 256 * 1024);
    // Cut off before its end, the part is unreadable rather than short.
    QByteArray xml = TestDocuments::documentXml(TestDocuments::paragraph(QStringLiteral("Only part")));
    xml.chop(20);
    EXPECT_FALSE(DocxTextReader::textOfDocumentXml(xml, ReadBudget()).text.has_value());
}

// A byte-order mark decides the encoding before anything else: a UTF-16 page
// picked through "All files", and a page whose server names another charset.
TEST_F(RealDocumentTest, AByteOrderMarkDecidesTheEncoding)
{
    const QString page = QStringLiteral("<!DOCTYPE html><html><body><p>Ingénieure sécurité</p></body></html>");
    QStringEncoder toUtf16(QStringEncoder::Utf16LE);
    const QByteArray utf16 = QByteArray("\xFF\xFE", 2) + QByteArray(toUtf16.encode(page));
    const auto file = DocumentTextImport::readFileContents(m_dir.write("saved page", utf16));
    ASSERT_TRUE(file.text.has_value()) << file.readerError.toStdString();
    EXPECT_EQ(*file.text, QStringLiteral("Ingénieure sécurité"));
    QString error;
    EXPECT_EQ(DocumentTextImport::readDataContents(utf16, QUrl("https://jobs.example/role"),
                                                   "text/html; charset=iso-8859-1", &error),
              QStringLiteral("Ingénieure sécurité"));
    const auto text = DocumentTextImport::readFileContents(
        m_dir.write("notes.txt", QByteArray("\xFF\xFE", 2) + QByteArray(toUtf16.encode(QStringLiteral("Résumé")))));
    EXPECT_EQ(text.text, QStringLiteral("Résumé"));
}

namespace {

// The sheet wired to real parts, for documents brought in every way it has.
class RealDocumentImportTest : public PrepFixture
{
protected:
    // Every format the document comes in, by the name a user's file has.
    QList<QPair<QString, QByteArray>> files(const TestDocuments::RealDocument &document)
    {
        QList<QPair<QString, QByteArray>> files = {{document.name + QStringLiteral(".docx"), document.docx},
                                                   {document.name + QStringLiteral(".rtf"), document.rtf},
                                                   {document.name + QStringLiteral(".html"), document.html},
                                                   {document.name + QStringLiteral(".txt"), document.text}};
        if (!document.pdf.isEmpty())
            files.prepend({document.name + QStringLiteral(".pdf"), document.pdf});
        return files;
    }

    void importUrlAndWait(const QUrl &url)
    {
        QSignalSpy finished(m_controller.get(), &JDImportController::urlImportFinished);
        m_controller->setUrlInput(url.toString());
        m_controller->importFromUrl();
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return finished.count() == 1; }, std::chrono::seconds(20)))
            << url.toString().toStdString();
    }
};

QList<TestDocuments::RealDocument> realDocuments()
{
    static const QList<TestDocuments::RealDocument> documents = {
        TestDocuments::resume(),     TestDocuments::careersPage(), TestDocuments::manual(36),
        TestDocuments::manual(73),   TestDocuments::report(),      TestDocuments::posting(),
        TestDocuments::chinesePosting()};
    return documents;
}

} // namespace

// Resumes, a careers page, manuals, a report, and postings with one long
// paragraph (a 12,500-character legal notice, 11,900 characters of Chinese),
// in every format, read whole as a job description or a resume: picked as a
// file, fetched by address, pasted and dropped into the editor, and taken
// from a copied e-mail.
TEST_F(RealDocumentImportTest, EveryWayInReadsEveryRealDocumentWhole)
{
    JDImportView view(m_controller.get());
    view.show();
    m_controller->beginPresentation();
    for (const TestDocuments::RealDocument &document : realDocuments()) {
        const std::string name = document.name.toStdString();
        ASSERT_FALSE(document.lastWords.isEmpty()) << name;
        for (const auto &[fileName, bytes] : files(document)) {
            const QString path = m_dir.write(fileName, bytes);
            m_controller->setJdText(QString());
            importFileAndWait(path, JDImportController::ImportTarget::jobDescription);
            EXPECT_EQ(m_controller->importError(), std::nullopt) << fileName.toStdString() << ": "
                                                                 << m_controller->importError().value_or(QString()).toStdString();
            EXPECT_TRUE(m_controller->jdText().contains(document.lastWords)) << fileName.toStdString();

            // Resumes come in every format too; the long documents only show
            // that the resume's way is held to the same limits.
            if (document.name == QLatin1String("resume") || document.name.contains(QLatin1String("posting"))
                || fileName.endsWith(QLatin1String(".pdf"))) {
                m_model->setResumeContent(QString());
                importFileAndWait(path, JDImportController::ImportTarget::resume);
                EXPECT_TRUE(m_model->resumeContent().contains(document.lastWords)) << fileName.toStdString();
            }
        }

        for (const auto &[path, type, bytes] :
             {std::tuple{QStringLiteral("/page"), QByteArray("text/html; charset=utf-8"), document.html},
              std::tuple{QStringLiteral("/file.pdf"), QByteArray("application/pdf"), document.pdf},
              std::tuple{QStringLiteral("/download"),
                         QByteArray("application/vnd.openxmlformats-officedocument.wordprocessingml.document"),
                         document.docx},
              std::tuple{QStringLiteral("/notes.txt"), QByteArray("text/plain; charset=utf-8"), document.text}}) {
            if (bytes.isEmpty())
                continue;
            FakeWebSourcesService::Document served;
            served.status = 200;
            served.contentType = type;
            served.body = bytes;
            m_web->setDocument(path, served);
            m_controller->setJdText(QString());
            importUrlAndWait(docUrl(path));
            EXPECT_EQ(m_controller->importError(), std::nullopt) << name << path.toStdString();
            EXPECT_TRUE(m_controller->jdText().contains(document.lastWords)) << name << path.toStdString();
        }

        // Pasted and dropped, the text goes in as it is.
        ASSERT_TRUE(editorsSettle(&view));
        QPlainTextEdit *editor = view.findChildren<QPlainTextEdit *>().constFirst();
        const QString text = QString::fromUtf8(document.text);
        editor->clear();
        auto *copied = new QMimeData;
        copied->setText(text);
        QGuiApplication::clipboard()->setMimeData(copied);
        editor->paste();
        EXPECT_EQ(editor->toPlainText(), text) << name;

        editor->clear();
        QMimeData dragged;
        dragged.setText(text);
        const QPoint at = editor->viewport()->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(editor->viewport(), &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(editor->viewport(), &drop);
        EXPECT_EQ(editor->toPlainText(), text) << name;

        // Copied from an e-mail: its header block and greeting's blank line go.
        editor->clear();
        auto *mail = new QMimeData;
        mail->setText(QStringLiteral("From: talent@northwind.example\nSubject: The role\n\n") + text);
        QGuiApplication::clipboard()->setMimeData(mail);
        QPushButton *fromEmail = nullptr;
        for (QPushButton *button : view.findChildren<QPushButton *>()) {
            if (button->text() == QLatin1String("From Email"))
                fromEmail = button;
        }
        ASSERT_NE(fromEmail, nullptr);
        fromEmail->click();
        EXPECT_EQ(m_controller->importError(), std::nullopt) << name;
        ASSERT_TRUE(editorsSettle(&view));
        EXPECT_TRUE(editor->toPlainText().contains(document.lastWords)) << name;
    }
}

// A long report, longer than half a million characters of ordinary words,
// picked as a file in each format a report comes in: read whole and shown in
// the editor whole and editable.
TEST_F(RealDocumentImportTest, ALongReportReadsWholeAndShowsEditable)
{
    const QString text = report(600000);
    const QString lastHeading = text.trimmed().section(QLatin1Char('\n'), -2, -2);
    ASSERT_TRUE(lastHeading.endsWith(QLatin1String(". Findings")));
    QString docxBody;
    QString html = QStringLiteral("<!doctype html><html><head><title>Annual report</title></head><body>");
    for (const QString &paragraph : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        docxBody += TestDocuments::paragraph(paragraph);
        html += QStringLiteral("<p>%1</p>\n").arg(paragraph);
    }
    html += QStringLiteral("</body></html>");

    JDImportView view(m_controller.get());
    view.show();
    m_controller->beginPresentation();
    QPlainTextEdit *editor = view.findChildren<QPlainTextEdit *>().constFirst();
    for (const auto &[fileName, bytes] : {std::pair{QStringLiteral("report.txt"), text.toUtf8()},
                                          std::pair{QStringLiteral("report.docx"), TestDocuments::docx(docxBody)},
                                          std::pair{QStringLiteral("report.html"), html.toUtf8()}}) {
        m_controller->setJdText(QString());
        importFileAndWait(m_dir.write(fileName, bytes), JDImportController::ImportTarget::jobDescription);
        EXPECT_EQ(m_controller->importError(), std::nullopt)
            << fileName.toStdString() << ": " << m_controller->importError().value_or(QString()).toStdString();
        EXPECT_GE(m_controller->jdText().size(), 590000) << fileName.toStdString();
        EXPECT_TRUE(m_controller->jdText().contains(lastHeading)) << fileName.toStdString();
        ASSERT_TRUE(editorsSettle(&view));
        EXPECT_EQ(editor->toPlainText(), m_controller->jdText()) << fileName.toStdString();
        EXPECT_FALSE(editor->isReadOnly()) << fileName.toStdString();
    }
}
