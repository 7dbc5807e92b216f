#include "DocumentTextImport.h"
#include "DocxTextReader.h"
#include "HtmlTextReader.h"
#include "LoadableModule.h"
#include "MarkupAttributeLimit.h"
#include "PdfTextReader.h"
#include "RtfTextReader.h"
#include "ScratchFolder.h"
#include "TestDocuments.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextCodec>

#include <sys/stat.h>

namespace {

class DocumentImportTest : public ::testing::Test
{
protected:
    ScratchFolder m_dir;
};

QString rtf(const char *body)
{
    const auto text = RtfTextReader::read(QByteArray(body));
    return text ? *text : QStringLiteral("<unreadable>");
}

} // namespace

TEST_F(DocumentImportTest, PdfWithTextGivesEveryPage)
{
    const QString path = m_dir.write(QStringLiteral("jd.pdf"),
                               TestDocuments::textPdf({QStringLiteral("Chief Information Security Officer"),
                                                       QStringLiteral("Reports to the CEO")}));
    const auto result = DocumentTextImport::readFileContents(path);
    ASSERT_TRUE(result.text.has_value());
    EXPECT_FALSE(result.isScannedPdf);
    EXPECT_TRUE(result.text->contains(QStringLiteral("Chief Information Security Officer"))) << result.text->toStdString();
    EXPECT_TRUE(result.text->contains(QStringLiteral("Reports to the CEO")));
}

// A long PDF is not refused for its pages where reading them costs little:
// a book of 1,500 pages reads whole; the count that crosses the goal is
// refused before any page is read, with the reason.
TEST_F(DocumentImportTest, PagesAreCappedWhereTheyCostTooMuch)
{
    const ReadBudget budget(std::chrono::hours(1), ReadBudget::defaultMaxPages, ReadBudget::defaultMaxTextChars);
    const auto book = DocumentTextImport::readFileContents(
        m_dir.write(QStringLiteral("book.pdf"), TestDocuments::repeatedPagePdf("Rotate the keys", 1500)), budget);
    EXPECT_EQ(book.readerError.toStdString(), "");
    EXPECT_EQ(book.text.value_or(QString()).count(QStringLiteral("Rotate the keys")), 1500);
    const auto tooMany = DocumentTextImport::readFileContents(
        m_dir.write(QStringLiteral("pages.pdf"), TestDocuments::repeatedPagePdf("Rotate the keys", ReadBudget::defaultMaxPages + 1)),
        budget);
    EXPECT_FALSE(tooMany.text.has_value());
    EXPECT_EQ(tooMany.readerError,
              QStringLiteral("Couldn't read the document: it has more than %1 pages.").arg(ReadBudget::defaultMaxPages));
}

TEST_F(DocumentImportTest, LigaturesAreSpelledOutEvenWhenAPageHoldsHundredsOfThousands)
{
    const auto words = DocumentTextImport::readFileContents(
        m_dir.write(QStringLiteral("words.pdf"), TestDocuments::ligaturePdf("oCce Bow suEer Aeld shuDe", 1)));
    EXPECT_EQ(words.text.value_or(QString()).trimmed(), QStringLiteral("office flow suffer field shuffle"));

    // A small file can hold 400,000 of them. Every one is spelled out; how
    // fast that goes is PrepImportBench's business, so no deadline here.
    const int pages = 8;
    const QString many =
        m_dir.write(QStringLiteral("many.pdf"), TestDocuments::ligaturePdf(QByteArray(1000, 'A'), 50, pages));
    ASSERT_LT(QFileInfo(many).size(), 4096);
    const auto read = DocumentTextImport::readFileContents(many, ReadBudget(std::chrono::hours(1), 10, 1000 * 1000));
    EXPECT_EQ(read.readerError, QString());
    ASSERT_TRUE(read.text.has_value());
    EXPECT_EQ(read.text->count(QStringLiteral("fi")), pages * 50000);
    EXPECT_FALSE(read.text->contains(QChar(0xFB01)));
}

TEST_F(DocumentImportTest, ImageOnlyPdfIsAScanAndGarbageIsUnreadable)
{
    const auto scan = DocumentTextImport::readFileContents(m_dir.write(QStringLiteral("scan.pdf"), TestDocuments::imageOnlyPdf()));
    EXPECT_FALSE(scan.text.has_value());
    EXPECT_TRUE(scan.isScannedPdf);

    QByteArray garbage = "%PDF-1.7\n";
    for (int i = 0; i < 4000; ++i)
        garbage.append(char((i * 7919) % 251));
    for (const QByteArray &bytes : {garbage, QByteArray("not a pdf at all")}) {
        const auto broken = DocumentTextImport::readFileContents(m_dir.write(QStringLiteral("broken.pdf"), bytes));
        EXPECT_FALSE(broken.text.has_value());
        EXPECT_FALSE(broken.isScannedPdf);
    }

    // Downloaded: a scan gives empty text (no scan message), garbage none.
    const auto downloaded = DocumentTextImport::readDataContents(TestDocuments::imageOnlyPdf(),
                                                                 QUrl(QStringLiteral("https://x/a")),
                                                                 QStringLiteral("application/pdf"));
    ASSERT_TRUE(downloaded.has_value());
    EXPECT_TRUE(downloaded->isEmpty());
    EXPECT_FALSE(DocumentTextImport::readDataContents(garbage, QUrl(QStringLiteral("https://x/a.pdf")), QString()));
}

TEST_F(DocumentImportTest, WithoutThePdfReaderAPdfFailsWithTheReasonAndOtherFilesStillRead)
{
    const QByteArray pdf = TestDocuments::textPdf({QStringLiteral("Chief Information Security Officer")});
    const QString named = m_dir.write(QStringLiteral("jd.pdf"), pdf);
    const QString unnamed = m_dir.write(QStringLiteral("jd"), pdf);
    const QString rtf = m_dir.write(QStringLiteral("jd.rtf"), "{\\rtf1\\ansi Head of Security}");
    QTemporaryDir noModules;
    LoadableModule::setSearchDirectories({noModules.path()});
    const QString expected = QStringLiteral("Couldn't read the PDF: the PDF reader kelvrin-pdf.so is not installed.");

    for (const QString &path : {named, unnamed}) {
        const auto result = DocumentTextImport::readFileContents(path);
        EXPECT_FALSE(result.text.has_value());
        EXPECT_FALSE(result.isScannedPdf);
        EXPECT_EQ(result.readerError, expected);
    }
    QString downloadError;
    EXPECT_FALSE(DocumentTextImport::readDataContents(pdf, QUrl(QStringLiteral("https://x/jd")),
                                                      QStringLiteral("application/pdf"), &downloadError));
    EXPECT_EQ(downloadError, expected);
    // Only PDFs need the module.
    const auto other = DocumentTextImport::readFileContents(rtf);
    EXPECT_EQ(other.text, std::optional<QString>(QStringLiteral("Head of Security")));
    EXPECT_EQ(other.readerError, QString());

    LoadableModule::setSearchDirectories({});
    const auto again = DocumentTextImport::readFileContents(named);
    ASSERT_TRUE(again.text.has_value());
    EXPECT_TRUE(again.text->contains(QStringLiteral("Chief Information Security Officer")));
}

TEST(DocxTextReaderTest, ParagraphsRunsTabsBreaksAndTables)
{
    struct Case
    {
        const char *name;
        QString body;
        QString expected;
    };
    const QList<Case> cases = {
        {"paragraphs", TestDocuments::paragraph(QStringLiteral("First line")) + TestDocuments::paragraph(QStringLiteral("Second & last")),
         QStringLiteral("First line\nSecond & last")},
        {"runs join", QStringLiteral("<w:p><w:r><w:t>Sec</w:t></w:r><w:r><w:t xml:space=\"preserve\">urity lead</w:t></w:r></w:p>"),
         QStringLiteral("Security lead")},
        {"tab stops are not tabs",
         QStringLiteral("<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>"
                        "<w:r><w:t>Name</w:t><w:tab/><w:t>Value</w:t><w:br/><w:t>Next</w:t></w:r></w:p>"),
         QStringLiteral("Name\tValue\nNext")},
        {"table cells are lines",
         QStringLiteral("<w:tbl><w:tr><w:tc>%1</w:tc><w:tc>%2</w:tc></w:tr><w:tr><w:tc>%3</w:tc><w:tc>%4</w:tc></w:tr></w:tbl>")
             .arg(TestDocuments::paragraph(QStringLiteral("Skill")), TestDocuments::paragraph(QStringLiteral("Years")),
                  TestDocuments::paragraph(QStringLiteral("SOC 2")), TestDocuments::paragraph(QStringLiteral("7"))),
         QStringLiteral("Skill\nYears\nSOC 2\n7")},
        {"empty paragraph keeps its line",
         TestDocuments::paragraph(QStringLiteral("A")) + QStringLiteral("<w:p/>") + TestDocuments::paragraph(QStringLiteral("B")),
         QStringLiteral("A\n\nB")},
        {"deleted text and field codes stay out",
         QStringLiteral("<w:p><w:r><w:instrText>HYPERLINK x</w:instrText></w:r><w:del><w:r><w:delText>old</w:delText></w:r></w:del>"
                        "<w:r><w:t>new</w:t></w:r></w:p>"),
         QStringLiteral("new")},
        {"empty body", QString(), QString()},
    };
    for (const Case &c : cases) {
        const auto text = DocxTextReader::read(TestDocuments::docx(c.body));
        ASSERT_TRUE(text.has_value()) << c.name;
        EXPECT_EQ(*text, c.expected) << c.name;
    }
}

// What Word shows, in its order, once: the hyphens that hold a phone number
// together, a paragraph moved with tracked changes at its new place only,
// footnotes after the body under their marks, symbols and the labels of
// lists (from the numbering part, directly or through a style), and neither
// hidden text nor what a tracked deletion took away.
TEST(DocxTextReaderTest, TheTextAWordProcessorShowsInItsOrderOnce)
{
    using TestDocuments::WordPart;
    const auto run = [](const QString &text) { return QStringLiteral("<w:r><w:t xml:space=\"preserve\">%1</w:t></w:r>").arg(text); };
    const auto listItem = [&run](const QString &numId, int level, const QString &text) {
        return QStringLiteral("<w:p><w:pPr><w:numPr><w:ilvl w:val=\"%1\"/><w:numId w:val=\"%2\"/></w:numPr></w:pPr>%3</w:p>")
            .arg(level)
            .arg(numId, run(text));
    };
    // Word's own lists: Symbol's bullet (kept in the private range, as Word
    // writes it), Courier New's "o" below it, and "1." numbers that restart
    // below a level used again.
    const WordPart numbering{
        QStringLiteral("word/numbering.xml"), QStringLiteral("numbering"),
        QStringLiteral("<w:abstractNum w:abstractNumId=\"0\">"
                       "<w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\"\xEF\x82\xB7\"/>"
                       "<w:rPr><w:rFonts w:ascii=\"Symbol\" w:hAnsi=\"Symbol\" w:hint=\"default\"/></w:rPr></w:lvl>"
                       "<w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\"o\"/>"
                       "<w:rPr><w:rFonts w:ascii=\"Courier New\" w:hAnsi=\"Courier New\"/></w:rPr></w:lvl></w:abstractNum>"
                       "<w:abstractNum w:abstractNumId=\"1\">"
                       "<w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/></w:lvl>"
                       "<w:lvl w:ilvl=\"1\"><w:start w:val=\"1\"/><w:numFmt w:val=\"lowerLetter\"/><w:lvlText w:val=\"%2)\"/>"
                       "<w:suff w:val=\"space\"/></w:lvl></w:abstractNum>"
                       "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
                       "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/></w:num>")};
    const WordPart styles{QStringLiteral("word/styles.xml"), QStringLiteral("styles"),
                          QStringLiteral("<w:style w:type=\"paragraph\" w:styleId=\"ListBullet\"><w:basedOn w:val=\"Normal\"/>"
                                         "<w:pPr><w:numPr><w:numId w:val=\"1\"/></w:numPr></w:pPr></w:style>"
                                         "<w:style w:type=\"paragraph\" w:styleId=\"Normal\"/>")};
    const WordPart footnotes{
        QStringLiteral("word/footnotes.xml"), QStringLiteral("footnotes"),
        QStringLiteral("<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>"
                       "<w:footnote w:type=\"continuationSeparator\" w:id=\"0\"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:footnote>"
                       "<w:footnote w:id=\"1\"><w:p><w:r><w:footnoteRef/></w:r>%1</w:p></w:footnote>"
                       "<w:footnote w:id=\"2\"><w:p><w:r><w:footnoteRef/></w:r>%2</w:p></w:footnote>")
            .arg(run(QStringLiteral(" Bought by Fabrikam in 2020.")), run(QStringLiteral(" Renewed every three years.")))};
    const WordPart endnotes{QStringLiteral("word/endnotes.xml"), QStringLiteral("endnotes"),
                            QStringLiteral("<w:endnote w:id=\"1\"><w:p><w:r><w:endnoteRef/></w:r>%1</w:p></w:endnote>")
                                .arg(run(QStringLiteral(" References on request.")))};
    struct Case
    {
        const char *name;
        QString body;
        QList<WordPart> parts;
        QString expected;
    };
    const QList<Case> cases = {
        {"non-breaking and optional hyphens",
         QStringLiteral("<w:p><w:r><w:t>555</w:t><w:noBreakHyphen/><w:t>201</w:t><w:noBreakHyphen/><w:t>4477 co</w:t>"
                        "<w:softHyphen/><w:t>operate</w:t></w:r></w:p>"),
         {},
         QStringLiteral("555\u2011201\u20114477 cooperate")},
        {"a paragraph moved with tracked changes",
         QStringLiteral("<w:p><w:pPr><w:rPr><w:moveFrom w:id=\"1\" w:author=\"Sam\"/></w:rPr></w:pPr>"
                        "<w:moveFromRangeStart w:id=\"2\" w:author=\"Sam\" w:name=\"move1\"/>"
                        "<w:moveFrom w:id=\"3\" w:author=\"Sam\"><w:r><w:t>Certified in incident handling.</w:t></w:r></w:moveFrom>"
                        "<w:moveFromRangeEnd w:id=\"2\"/></w:p>")
             + TestDocuments::paragraph(QStringLiteral("Led a team of eight analysts."))
             + QStringLiteral("<w:p><w:pPr><w:rPr><w:moveTo w:id=\"4\" w:author=\"Sam\"/></w:rPr></w:pPr>"
                              "<w:moveToRangeStart w:id=\"5\" w:author=\"Sam\" w:name=\"move1\"/>"
                              "<w:moveTo w:id=\"6\" w:author=\"Sam\"><w:r><w:t>Certified in incident handling.</w:t></w:r></w:moveTo>"
                              "<w:moveToRangeEnd w:id=\"5\"/></w:p>"),
         {},
         QStringLiteral("Led a team of eight analysts.\nCertified in incident handling.")},
        {"deleted paragraphs, deleted tabs and the old properties of a change",
         QStringLiteral("<w:p><w:pPr><w:rPr><w:del w:id=\"1\" w:author=\"Sam\"/></w:rPr></w:pPr>"
                        "<w:del w:id=\"2\" w:author=\"Sam\"><w:r><w:tab/><w:delText>Old objective</w:delText><w:br/></w:r></w:del></w:p>"
                        "<w:p><w:pPr><w:pPrChange w:id=\"3\"><w:pPr><w:numPr><w:numId w:val=\"1\"/></w:numPr></w:pPr></w:pPrChange></w:pPr>")
             + run(QStringLiteral("Summary")) + QStringLiteral("</w:p>"),
         {numbering},
         QStringLiteral("Summary")},
        {"footnotes and endnotes follow the body under their marks",
         QStringLiteral("<w:p>%1<w:r><w:footnoteReference w:id=\"2\"/></w:r>%2<w:r><w:footnoteReference w:id=\"1\"/></w:r></w:p>"
                        "<w:p>%3<w:r><w:endnoteReference w:id=\"1\"/></w:r></w:p>")
             .arg(run(QStringLiteral("CISSP")), run(QStringLiteral(", Contoso Ltd")), run(QStringLiteral("Sam Rivera"))),
         {footnotes, endnotes},
         QStringLiteral("CISSP[1], Contoso Ltd[2]\nSam Rivera[i]\n[1] Renewed every three years.\n"
                        "[2] Bought by Fabrikam in 2020.\n[i] References on request.")},
        {"symbols read as what they draw",
         QStringLiteral("<w:p><w:r><w:sym w:font=\"Wingdings\" w:char=\"F028\"/><w:t xml:space=\"preserve\"> 555 0100 </w:t>"
                        "<w:sym w:font=\"Wingdings\" w:char=\"F02A\"/><w:t xml:space=\"preserve\"> sam@example.com</w:t></w:r></w:p>"
                        "<w:p><w:r><w:sym w:font=\"Wingdings\" w:char=\"F0FC\"/><w:t xml:space=\"preserve\"> CISSP</w:t></w:r></w:p>"),
         {},
         QStringLiteral("\u260E 555 0100 \u2709 sam@example.com\n\u2714 CISSP")},
        {"bullets and numbers of lists, by the paragraph or its style",
         listItem(QStringLiteral("1"), 0, QStringLiteral("Incident response")) + listItem(QStringLiteral("1"), 1, QStringLiteral("Playbooks"))
             + QStringLiteral("<w:p><w:pPr><w:pStyle w:val=\"ListBullet\"/></w:pPr>%1</w:p>").arg(run(QStringLiteral("Cloud security")))
             + listItem(QStringLiteral("2"), 0, QStringLiteral("Contain")) + listItem(QStringLiteral("2"), 1, QStringLiteral("Isolate hosts"))
             + listItem(QStringLiteral("2"), 1, QStringLiteral("Revoke keys")) + listItem(QStringLiteral("2"), 0, QStringLiteral("Recover"))
             + listItem(QStringLiteral("2"), 1, QStringLiteral("Restore backups"))
             + QStringLiteral("<w:p><w:pPr><w:pStyle w:val=\"ListBullet\"/><w:numPr><w:numId w:val=\"0\"/></w:numPr></w:pPr>%1</w:p>")
                   .arg(run(QStringLiteral("Not a list item"))),
         {numbering, styles},
         QStringLiteral("\u2022\tIncident response\no\tPlaybooks\n\u2022\tCloud security\n1.\tContain\na) Isolate hosts\n"
                        "b) Revoke keys\n2.\tRecover\na) Restore backups\nNot a list item")},
        {"hidden text stays hidden",
         QStringLiteral("<w:p>%1<w:r><w:rPr><w:vanish/></w:rPr><w:t>keywords keywords</w:t><w:tab/></w:r>"
                        "<w:r><w:rPr><w:vanish w:val=\"0\"/></w:rPr><w:t>Ltd</w:t></w:r></w:p>")
             .arg(run(QStringLiteral("Contoso "))),
         {},
         QStringLiteral("Contoso Ltd")},
    };
    for (const Case &c : cases) {
        const auto text = DocxTextReader::read(TestDocuments::docxWith(c.body, c.parts));
        ASSERT_TRUE(text.has_value()) << c.name;
        EXPECT_EQ(text->toStdString(), c.expected.toStdString()) << c.name;
    }
}

TEST(DocxTextReaderTest, ZipBombsAndBrokenPackagesAreUnreadable)
{
    // 40 MB of blanks inflate far past the budget and compress about 1000:1.
    const QByteArray bomb = TestDocuments::zip(
        {{QStringLiteral("word/document.xml"),
          TestDocuments::documentXml(TestDocuments::paragraph(QStringLiteral("x")) + QString(40 * 1024 * 1024, u' '))}});
    EXPECT_FALSE(DocxTextReader::read(bomb).has_value());

    // Well under 32 MB: however well it compresses, the inflated size bounds
    // it. Read without a deadline: the sanitizer build on a busy core needs
    // more than the default ten seconds for its 300,000 paragraphs.
    const QByteArray dense = TestDocuments::zip(
        {{QStringLiteral("word/document.xml"),
          TestDocuments::documentXml(TestDocuments::paragraph(QStringLiteral("x"))
                                     + QStringLiteral("<w:p/>").repeated(300 * 1024))}});
    const auto denseRead = DocxTextReader::readBounded(
        dense, ReadBudget(std::chrono::hours(1), ReadBudget::defaultMaxPages, ReadBudget::defaultMaxTextChars));
    EXPECT_EQ(denseRead.stop, ReadBudget::Stop::none);
    EXPECT_EQ(denseRead.text, QStringLiteral("x") + QString(300 * 1024, u'\n'));

    const QByteArray good = TestDocuments::docx(TestDocuments::paragraph(QStringLiteral("Fine")));
    ASSERT_EQ(DocxTextReader::read(good), QStringLiteral("Fine"));
    EXPECT_FALSE(DocxTextReader::read(good.left(good.size() / 2)).has_value());
    EXPECT_FALSE(DocxTextReader::read(good.left(good.size() - 10)).has_value());
    EXPECT_FALSE(DocxTextReader::read(QByteArray("PK\x03\x04 broken", 11)).has_value());
    EXPECT_FALSE(DocxTextReader::read(TestDocuments::zip({{QStringLiteral("other.xml"), "<a/>"}})).has_value());
    EXPECT_FALSE(DocxTextReader::read(TestDocuments::zip({{QStringLiteral("word/document.xml"), "<w:document><w:body>"}}))
                     .has_value());
}

TEST(RtfTextReaderTest, EscapesCodePagesAndDestinations)
{
    struct Case
    {
        const char *rtf;
        QString expected;
    };
    const QList<Case> cases = {
        {R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0\fswiss Arial;}}{\colortbl;\red0\green0\blue0;}\f0\fs24 Hello\par World})",
         QStringLiteral("Hello\nWorld")},
        {R"({\rtf1\ansi\ansicpg1252 caf\'e9 costs \'8010\tab net})", QStringLiteral("café costs €10\tnet")},
        {R"({\rtf1\ansi\ansicpg1251 \'c4\'e0})", QStringLiteral("Да")},
        {R"({\rtf1 a\u8212?b})", QStringLiteral("a—b")},
        {R"({\rtf1\uc2 a\u8212 xyb})", QStringLiteral("a—b")},
        {R"({\rtf1\uc1 a\u8212\'97b})", QStringLiteral("a—b")},
        {R"({\rtf1 x\u-3913?y})", QStringLiteral("x") + QChar(0xF0B7) + QStringLiteral("y")},
        {R"({\rtf1 smile \u55357?\u56832?!})", QStringLiteral("smile ") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("!")},
        {R"({\rtf1 lone \u55357?x})", QStringLiteral("lone ") + QChar(QChar::ReplacementCharacter) + QStringLiteral("x")},
        {R"({\rtf1 {\*\generator Writer 1.0;}{\info{\title Secret}}Body {\*\unknown hidden}text})", QStringLiteral("Body text")},
        {"{\\rtf1 A{\\pict\\bin4 {}\\}}B}", QStringLiteral("AB")},
        {R"({\rtf1 \{braces\} and \\ slash\~nbsp})", QStringLiteral("{braces} and \\ slash") + QChar(0x00A0) + QStringLiteral("nbsp")},
        {"{\\rtf1 line one\r\nstill one\\\nnext}", QStringLiteral("line onestill one\nnext")},
        {R"({\rtf1 {\field{\*\fldinst HYPERLINK "https://x"}{\fldrslt Link}}})", QStringLiteral("Link")},
        {R"({\rtf1})", QString()},
        {R"({\rtf1 Hello)", QStringLiteral("<unreadable>")},
        {R"({\rtf1 Hello}})", QStringLiteral("Hello")},
        {R"({\rtf1 A{\pict\bin999 x}})", QStringLiteral("<unreadable>")},
        {"plain text", QStringLiteral("<unreadable>")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rtf(c.rtf), c.expected) << c.rtf;
}

TEST(RtfTextReaderTest, NestingIsCappedWithoutRecursion)
{
    const auto nested = [](int depth) {
        return QByteArray("{\\rtf1 ") + QByteArray(depth, '{') + "deep" + QByteArray(depth + 1, '}');
    };
    EXPECT_EQ(RtfTextReader::read(nested(RtfTextReader::maxNesting - 2)), QStringLiteral("deep"));
    const RtfTextReader::Result tooDeep = RtfTextReader::readBounded(nested(RtfTextReader::maxNesting), ReadBudget());
    EXPECT_FALSE(tooDeep.text.has_value());
    EXPECT_EQ(tooDeep.stop, ReadBudget::Stop::tooDeeplyNested);
}

TEST_F(DocumentImportTest, TextFilesMustBeUtf8AndOtherTypesAreSniffed)
{
    EXPECT_EQ(DocumentTextImport::readFileContents(m_dir.write(QStringLiteral("a.txt"), "\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F" "e")).text,
              QStringLiteral("Grüße"));
    EXPECT_FALSE(DocumentTextImport::readFileContents(m_dir.write(QStringLiteral("b.txt"), "caf\xE9")).text);
    EXPECT_FALSE(DocumentTextImport::readFileContents(m_dir.write(QStringLiteral("c.txt"), "cut \xE2\x82")).text);
    EXPECT_EQ(DocumentTextImport::readFileContents(m_dir.write(QStringLiteral("empty.txt"), "")).text, QString());

    // Extensions of their own: the content decides.
    EXPECT_EQ(DocumentTextImport::readFileContents(m_dir.write(QStringLiteral("notes.md"), "# Role\n- lead")).text,
              QStringLiteral("# Role\n- lead"));
    EXPECT_EQ(DocumentTextImport::readFileContents(m_dir.write(QStringLiteral("saved.doc"), "{\\rtf1 From RTF\\par}")).text,
              QStringLiteral("From RTF\n"));
    EXPECT_EQ(DocumentTextImport::readFileContents(
                  m_dir.write(QStringLiteral("noext"), TestDocuments::docx(TestDocuments::paragraph(QStringLiteral("Zipped")))))
                  .text,
              QStringLiteral("Zipped"));
    EXPECT_EQ(DocumentTextImport::readFileContents(m_dir.write(QStringLiteral("page.htm.bak"), "<html><body><p>Hi</p></body></html>")).text,
              QStringLiteral("Hi"));
    EXPECT_FALSE(DocumentTextImport::readFileContents(m_dir.write(QStringLiteral("blob.bin"), QByteArray("\xFF\xFE\x00\xD8", 4))).text);
    EXPECT_EQ(DocumentTextImport::readFileContents(m_dir.write(QStringLiteral("empty.rtf"), "{\\rtf1\\ansi}")).text, QString());
}

// Text that only mentions markup or a format's signature stays text, as it
// was written: declared text is never sniffed, and a sniffed reader that fails
// leaves the contents to UTF-8.
TEST_F(DocumentImportTest, TextThatMentionsFormatsStaysText)
{
    const QList<QByteArray> texts = {
        "Semantic markup (<header>, <nav>, <footer>)\nAccessibility audits",
        "Knows what goes in <head> and <body>.\nShips weekly.",
        "Exports reports\n%PDF-1.7 archival knowledge is a plus",
        "{\\rtf1 is how RTF files begin\nnot this one",
    };
    for (const QByteArray &text : texts) {
        const QString expected = QString::fromUtf8(text);
        for (const char *type : {"text/plain", "text/plain; charset=utf-8", "text/markdown"})
            EXPECT_EQ(DocumentTextImport::readDataContents(text, QUrl(QStringLiteral("https://x/jd")),
                                                           QString::fromLatin1(type)),
                      expected)
                << type << ": " << text.constData();
        EXPECT_EQ(DocumentTextImport::readFileContents(m_dir.write(QStringLiteral("notes.md"), text)).text, expected)
            << text.constData();
        EXPECT_EQ(DocumentTextImport::readDataContents(text, QUrl(QStringLiteral("https://x/jd")),
                                                       QStringLiteral("application/octet-stream")),
                  expected)
            << text.constData();
    }
    // Pages that begin as pages are still read as HTML.
    for (const QByteArray &page : QList<QByteArray>{"\xEF\xBB\xBF\n <!DOCTYPE html><p>Hi</p>",
                                                    "<?xml version=\"1.0\"?><!-- saved --><html><p>Hi</p></html>",
                                                    "<body class=x><p>Hi</p>"})
        EXPECT_EQ(DocumentTextImport::readFileContents(m_dir.write(QStringLiteral("page.bak"), page)).text,
                  QStringLiteral("Hi"))
            << page.constData();
}

TEST_F(DocumentImportTest, OnlyRegularFilesOfBoundedSizeAreRead)
{
    const QString fifo = m_dir.filePath(QStringLiteral("pipe.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(DocumentTextImport::readFileContents(fifo).text);
    EXPECT_FALSE(DocumentTextImport::readFileContents(QStringLiteral("/dev/zero")).text);
    EXPECT_FALSE(DocumentTextImport::readFileContents(m_dir.path()).text);
    EXPECT_FALSE(DocumentTextImport::readFileContents(m_dir.filePath(QStringLiteral("missing.txt"))).text);

    // A sparse file just over the limit.
    QFile big(m_dir.filePath(QStringLiteral("big.txt")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(DocumentTextImport::maxFileBytes + 1));
    big.close();
    EXPECT_FALSE(DocumentTextImport::readFileContents(big.fileName()).text);
}

TEST(HtmlImportTest, CharsetComesFromTheServerThenThePageThenUtf8)
{
    const QUrl page(QStringLiteral("https://jobs.example/post"));
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QString contentType;
        QString expected;
    };
    const QList<Case> cases = {
        {"declared", "<html><body>caf\xE9</body></html>", QStringLiteral("text/html; charset=ISO-8859-1"), QStringLiteral("café")},
        {"declared quoted", "<p>\xC4\xE0</p>", QStringLiteral("text/html; charset=\"windows-1251\""), QStringLiteral("Да")},
        {"meta", "<html><head><meta charset=\"windows-1251\"></head><body>\xC4\xE0</body></html>", QStringLiteral("text/html"),
         QStringLiteral("Да")},
        {"http-equiv meta",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\"><p>na\xEFve</p>",
         QStringLiteral("text/html"), QStringLiteral("naïve")},
        {"bom", "\xEF\xBB\xBF<p>\xE2\x82\xAC 5</p>", QStringLiteral("text/html"), QStringLiteral("€ 5")},
        {"default utf-8", "<p>\xE2\x82\xAC 5</p>", QStringLiteral("text/html"), QStringLiteral("€ 5")},
        {"unknown charset", "<p>\xE2\x82\xAC 5</p>", QStringLiteral("text/html; charset=x-no-such"), QStringLiteral("€ 5")},
        {"content type in capitals", "<p>Lead</p>", QStringLiteral("TEXT/HTML"), QStringLiteral("Lead")},
    };
    for (const Case &c : cases) {
        const auto text = DocumentTextImport::readDataContents(c.bytes, page, c.contentType);
        ASSERT_TRUE(text.has_value()) << c.name;
        EXPECT_EQ(text->trimmed(), c.expected) << c.name;
    }
}

TEST(HtmlImportTest, PagesLoadNoResources)
{
    const QByteArray html = "<html><head><link rel=\"stylesheet\" href=\"file:///dev/zero\">"
                            "<link rel=\"stylesheet\" href=\"/etc/passwd\"></head><body>"
                            "<img src=\"file:///dev/zero\"><img src=\"/etc/passwd\"><img src=\"http://127.0.0.1:9/x.png\">"
                            "<p>Visible text</p></body></html>";
    // A load of /dev/zero would never return.
    const QString text = HtmlTextReader::read(html);
    EXPECT_TRUE(text.contains(QStringLiteral("Visible text")));
    EXPECT_FALSE(text.contains(QStringLiteral("root:")));
}

TEST(HtmlImportTest, BlocksCellsAndBreaksMakeLines)
{
    struct Case
    {
        const char *html;
        QString expected;
    };
    const QList<Case> cases = {
        {"<html><head><title>Role</title><style>p{}</style></head><body><h1>Caf&eacute;</h1><p>Security lead</p></body></html>",
         QStringLiteral("Café\nSecurity lead")},
        {"x<p>a</p>y", QStringLiteral("x\na\ny")},
        {"<p> a \n\t b </p>  <p>c</p>", QStringLiteral("a b\nc")},
        {"<p></p><div><div>b</div></div>", QStringLiteral("b")},
        {"a <b>bold</b> <i>and</i>&nbsp;&nbsp;c", QStringLiteral("a bold and  c")},
        {"a<br>b<br><br>c", QStringLiteral("a\nb\n\nc")},
        {"<div>a<br></div>b", QStringLiteral("a\nb")},
        {"<ul><li>one</li><li>two<ol><li>n</li></ol></li></ul>after", QStringLiteral("one\ntwo\nn\nafter")},
        {"<table><tr><td>a</td><td>b</td></tr><tr><td></td><td><p>d</p></td></tr></table>",
         QStringLiteral("a\nb\n\nd")},
        {"a<hr>b", QStringLiteral("a\n\nb")},
        {"<pre>\n  indented\n\tkept</pre>next", QStringLiteral("  indented\n\tkept\nnext")},
        {"<p>Apply <script>var role = 'x';</script><style>b{}</style>now</p>", QStringLiteral("Apply now")},
        {"<main><header>Acme</header><section>Senior Engineer</section></main>", QStringLiteral("Acme\nSenior Engineer")},
        {"a&lt;b&amp;c &#x2014; &#8364;5", QStringLiteral("a<b&c — €5")},
        {"<p>unclosed<p>paragraphs<li>and items", QStringLiteral("unclosed\nparagraphs\nand items")},
        {"<html><body></body></html>", QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HtmlTextReader::read(c.html), c.expected) << c.html;
}

// Images and other objects leave nothing behind: no object replacement mark
// reaches the text, nor the title a saved session takes from its first line.
TEST(HtmlImportTest, ImagesAndObjectsLeaveNoMarks)
{
    const QList<QByteArray> pages = {
        "<img src=logo.png><h1>Senior Security Engineer</h1>",
        "<p><img src=a.png alt=logo>Senior Security Engineer<object data=x></object></p>",
        "<p>&#xFFFC;Senior Security Engineer&#65532;</p>",
    };
    for (const QByteArray &page : pages) {
        const auto text = DocumentTextImport::readDataContents(page, QUrl(QStringLiteral("https://x/jd")),
                                                               QStringLiteral("text/html"));
        ASSERT_TRUE(text.has_value()) << page.constData();
        EXPECT_EQ(*text, QStringLiteral("Senior Security Engineer")) << page.constData();
    }
}

// Shapes that cost a layout engine far more than their size: the text comes
// out in one linear pass, whole. (Their timing is a benchmark's business.)
TEST(HtmlImportTest, HostileShapesAreReadInOnePass)
{
    QByteArray wideCell = "<table><tr><td colspan=20000>head</td></tr>";
    for (int i = 0; i < 200; ++i)
        wideCell += "<tr><td>r" + QByteArray::number(i) + "</td></tr>";
    wideCell += "</table>";
    QByteArray spanned = "<table>";
    for (int row = 0; row < 200; ++row) {
        spanned += "<tr>";
        for (int cell = 0; cell < 200; ++cell)
            spanned += "<td colspan=1000>c</td>";
        spanned += "</tr>";
    }
    spanned += "</table>";
    QByteArray list = "<ul>";
    for (int i = 0; i < 20000; ++i)
        list += "<li>item " + QByteArray::number(i);
    list += "</ul>";
    const auto nested = [](int depth) {
        return QByteArray("<div>").repeated(depth) + "deep" + QByteArray("</div>").repeated(depth);
    };

    struct Case
    {
        const char *name;
        QByteArray html;
        QString first;
        QString last;
        qsizetype lines;
    };
    const QList<Case> cases = {
        {"one wide cell", wideCell, QStringLiteral("head"), QStringLiteral("r199"), 201},
        {"spanned cells", spanned, QStringLiteral("c"), QStringLiteral("c"), 200 * 200},
        {"flat list", list, QStringLiteral("item 0"), QStringLiteral("item 19999"), 20000},
        {"nested blocks", nested(200), QStringLiteral("deep"), QStringLiteral("deep"), 1},
    };
    // Longer than the text limit, read by the page reader alone (not held to
    // what an editor takes), and no deadline that a loaded machine could
    // miss: what is checked here is what the reading gives.
    const ReadBudget roomy(std::chrono::hours(1), 10, 1000 * 1000);
    for (const Case &c : cases) {
        const HtmlTextReader::Result read = HtmlTextReader::readBounded(c.html, QByteArray(), roomy);
        ASSERT_EQ(read.stop, ReadBudget::Stop::none) << c.name;
        const std::optional<QString> text = read.text;
        const QStringList lines = text->split(QLatin1Char('\n'));
        EXPECT_EQ(lines.size(), c.lines) << c.name;
        EXPECT_EQ(lines.constFirst(), c.first) << c.name;
        EXPECT_EQ(lines.constLast(), c.last) << c.name;
    }
}

// Every read has a budget: past its pages, its text or its time it stops
// with a plain reason, and a cancelled read stops without one.
TEST_F(DocumentImportTest, ReadsStopAtTheirBudget)
{
    const QByteArray fourPages = TestDocuments::textPdf(
        {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"), QStringLiteral("four")});
    const QString pdf = m_dir.write(QStringLiteral("four.pdf"), fourPages);
    const QByteArray html = "<p>" + QByteArray(200, 'x') + "</p>";
    const QString page = m_dir.write(QStringLiteral("page.html.bak"), "<html><body>" + html + "</body></html>");
    const ReadBudget cancelled;
    cancelled.cancel();
    struct Case
    {
        const char *name;
        QString path;
        ReadBudget budget;
        QString error;
    };
    const QList<Case> cases = {
        {"pages", pdf, ReadBudget(std::chrono::seconds(10), 3, 1000),
         QStringLiteral("Couldn't read the document: it has more than 3 pages.")},
        {"pdf text", pdf, ReadBudget(std::chrono::seconds(10), 10, 8),
         QStringLiteral("Couldn't read the document: its text is longer than 8 characters.")},
        {"html text", page, ReadBudget(std::chrono::seconds(10), 10, 100),
         QStringLiteral("Couldn't read the document: its text is longer than 100 characters.")},
        {"time", pdf, ReadBudget(std::chrono::milliseconds(0), 10, 1000),
         QStringLiteral("Couldn't read the document: it took too long.")},
        {"cancelled", pdf, cancelled, QString()},
    };
    for (const Case &c : cases) {
        const auto result = DocumentTextImport::readFileContents(c.path, c.budget);
        EXPECT_FALSE(result.text.has_value()) << c.name;
        EXPECT_FALSE(result.isScannedPdf) << c.name;
        EXPECT_EQ(result.readerError, c.error) << c.name;
    }
    // Within the budget the same files read whole.
    const ReadBudget roomy(std::chrono::seconds(10), 4, 1000);
    EXPECT_TRUE(DocumentTextImport::readFileContents(pdf, roomy).text.value_or(QString()).contains(QStringLiteral("four")));
    EXPECT_EQ(DocumentTextImport::readFileContents(page, roomy).text, QString(200, u'x'));
    QString error;
    EXPECT_FALSE(DocumentTextImport::readDataContents(html, QUrl(QStringLiteral("https://x/jd")), QStringLiteral("text/html"),
                                                      &error, ReadBudget(std::chrono::seconds(10), 10, 100)));
    EXPECT_EQ(error, QStringLiteral("Couldn't read the document: its text is longer than 100 characters."));
}

TEST(DownloadedDataTest, ContentTypeAndExtensionPickTheReader)
{
    const QByteArray docx = TestDocuments::docx(TestDocuments::paragraph(QStringLiteral("From Word")));
    const QByteArray pdf = TestDocuments::textPdf({QStringLiteral("From PDF")});
    const auto read = [](const QByteArray &bytes, const char *url, const char *type) {
        return DocumentTextImport::readDataContents(bytes, QUrl(QString::fromLatin1(url)), QString::fromLatin1(type));
    };
    EXPECT_EQ(read(docx, "https://x/jd.docx", "application/octet-stream"), QStringLiteral("From Word"));
    EXPECT_EQ(read(docx, "https://x/jd",
                   "application/vnd.openxmlformats-officedocument.WORDPROCESSINGML.document"),
              QStringLiteral("From Word"));
    // A content type naming PDF wins over the docx extension.
    EXPECT_FALSE(read(docx, "https://x/jd.docx", "application/pdf"));
    EXPECT_TRUE(read(pdf, "https://x/jd.PDF", "")->contains(QStringLiteral("From PDF")));
    EXPECT_TRUE(read(pdf, "https://x/download", "Application/PDF")->contains(QStringLiteral("From PDF")));
    EXPECT_EQ(read("{\\rtf1 R\\par}", "https://x/jd", "text/rtf"), QStringLiteral("R\n"));
    EXPECT_EQ(read("plain \xE2\x9C\x93", "https://x/jd", "text/plain"), QStringLiteral("plain ✓"));
    EXPECT_FALSE(read("bad \xFF", "https://x/jd", "text/plain"));
}

namespace {

// Text of exactly `length` UTF-16 units: words, an accent and an emoji (two
// units), never ending in a blank or half an emoji.
QString sampleText(qsizetype length)
{
    QString text = QStringLiteral("Risk é ") + QString::fromUcs4(U"\U0001F600") + QLatin1Char(' ')
        + TestDocuments::prose(length);
    text.truncate(length);
    if (text.back().isSpace() || text.back().isHighSurrogate())
        text.back() = u'x';
    return text;
}

QByteArray rtfOf(const QString &text)
{
    QByteArray rtf = "{\\rtf1\\ansi\\uc1 ";
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            rtf += char(c.unicode());
        else
            rtf += "\\u" + QByteArray::number(qint16(c.unicode())) + "?";
    }
    return rtf + "}";
}

QByteArray htmlOf(const QString &text)
{
    return "<html><body><p>" + text.toHtmlEscaped().toUtf8() + "</p></body></html>";
}

} // namespace

// One text limit for every format and every way in: text of exactly the
// limit reads whole, one character more is refused with the reason, never cut.
// A server that names the encoding of its text is taken at its word, for
// every type, as a browser takes it; text that names none must be UTF-8.
TEST(DownloadedDataTest, ADeclaredCharsetIsHonouredForEveryType)
{
    const auto encoded = [](const char *charset, const QString &text) {
        return QTextCodec::codecForName(charset)->fromUnicode(text);
    };
    const QString western = QStringLiteral("Senior Manager \u2013 Caf\u00E9 Holdings, \u201Cremote\u201D");
    const QString russian = QStringLiteral("Ведущий инженер по безопасности");
    const QString japanese = QStringLiteral("セキュリティエンジニア（東京）");
    struct Case
    {
        const char *name;
        QByteArray bytes;
        const char *url;
        const char *type;
        std::optional<QString> expected;
    };
    const QList<Case> cases = {
        {"plain text in Windows-1252", encoded("windows-1252", western), "https://x/jd", "text/plain; charset=windows-1252",
         western},
        {"plain text in Windows-1251", encoded("windows-1251", russian), "https://x/jd.txt", "text/plain;charset=windows-1251",
         russian},
        {"plain text in Shift_JIS", encoded("Shift_JIS", japanese), "https://x/jd", "text/plain; charset=\"Shift_JIS\"",
         japanese},
        {"another text type", encoded("windows-1252", western), "https://x/jd.md", "text/markdown; Charset=WINDOWS-1252",
         western},
        {"an undeclared type with a charset", encoded("windows-1251", russian), "https://x/download",
         "application/octet-stream; charset=windows-1251", russian},
        {"Latin-1, which browsers read as Windows-1252", encoded("windows-1252", western), "https://x/jd",
         "text/plain; charset=iso-8859-1", western},
        {"a byte-order mark over the charset", QByteArray("\xEF\xBB\xBF") + western.toUtf8(), "https://x/jd",
         "text/plain; charset=windows-1251", western},
        {"nothing declared", encoded("windows-1252", western), "https://x/jd", "text/plain", std::nullopt},
        {"UTF-8 declared", encoded("windows-1252", western), "https://x/jd", "text/plain; charset=utf-8", std::nullopt},
        {"an HTML page that declares nothing", "<p>" + encoded("windows-1252", western) + "</p>", "https://x/jd",
         "text/html", western},
    };
    for (const Case &c : cases) {
        const auto text = DocumentTextImport::readDataContents(c.bytes, QUrl(QString::fromLatin1(c.url)),
                                                              QString::fromLatin1(c.type));
        EXPECT_EQ(text.value_or(QStringLiteral("<none>")).toStdString(),
                  c.expected.value_or(QStringLiteral("<none>")).toStdString())
            << c.name;
    }
}

TEST_F(DocumentImportTest, EveryFormatHoldsTheOneTextLimit)
{
    constexpr qsizetype limit = 5000;
    const ReadBudget budget(std::chrono::seconds(10), 10, limit);
    const QString tooLong = QStringLiteral("Couldn't read the document: its text is longer than 5000 characters.");
    struct Format
    {
        const char *name;
        QString extension;
        QString contentType;
        std::function<QByteArray(const QString &)> make;
    };
    const QList<Format> formats = {
        {"text", QStringLiteral("txt"), QStringLiteral("text/plain"), [](const QString &t) { return t.toUtf8(); }},
        {"rtf", QStringLiteral("rtf"), QStringLiteral("application/rtf"), rtfOf},
        {"docx", QStringLiteral("docx"),
         QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document"),
         [](const QString &t) { return TestDocuments::docx(TestDocuments::paragraph(t)); }},
        {"html", QStringLiteral("html"), QStringLiteral("text/html"), htmlOf},
    };
    for (const Format &format : formats) {
        SCOPED_TRACE(format.name);
        for (const qsizetype length : {limit, limit + 1}) {
            const QString text = sampleText(length);
            const QByteArray bytes = format.make(text);
            const bool fits = length <= limit;
            // By extension, sniffed without one, and downloaded.
            for (const QString &name : {QStringLiteral("doc.") + format.extension, QStringLiteral("doc")}) {
                const auto file = DocumentTextImport::readFileContents(m_dir.write(name, bytes), budget);
                EXPECT_EQ(file.text, fits ? std::optional<QString>(text) : std::nullopt) << name.toStdString();
                EXPECT_EQ(file.readerError, fits ? QString() : tooLong) << name.toStdString();
            }
            QString error;
            const auto page = DocumentTextImport::readDataContents(bytes, QUrl(QStringLiteral("https://x/jd")),
                                                                   format.contentType, &error, budget);
            EXPECT_EQ(page, fits ? std::optional<QString>(text) : std::nullopt);
            EXPECT_EQ(error, fits ? QString() : tooLong);
        }
    }
}

// A reader stops once its text passes the limit: a fault far beyond that
// point is never reached, so the answer is the limit, not the fault.
TEST_F(DocumentImportTest, ReadingStopsOnceTheTextPassesTheLimit)
{
    constexpr qsizetype limit = 5000;
    const ReadBudget budget(std::chrono::seconds(10), 10, limit);
    const QString words = TestDocuments::prose(100000);
    struct Case
    {
        const char *name;
        QString file;
        QByteArray bytes;
    };
    // Plain text is checked for its encoding first: bytes that are not text
    // are not called too long.
    const auto notText = DocumentTextImport::readFileContents(m_dir.write(QStringLiteral("a.txt"), words.toUtf8() + "\xFF"), budget);
    EXPECT_EQ(notText.readerError, budget.failureText(ReadBudget::Stop::notUtf8Text));
    const QList<Case> cases = {
        {"rtf, then a broken escape", QStringLiteral("a.rtf"), "{\\rtf1 " + words.toUtf8() + "\\'zz}"},
        {"docx, then broken XML", QStringLiteral("a.docx"),
         TestDocuments::zip({{QStringLiteral("word/document.xml"),
                              TestDocuments::documentXml(TestDocuments::paragraph(words)).replace("</w:body>", "</w:bdy>")}})},
    };
    for (const Case &c : cases) {
        const auto result = DocumentTextImport::readFileContents(m_dir.write(c.file, c.bytes), budget);
        EXPECT_FALSE(result.text.has_value()) << c.name;
        EXPECT_EQ(result.readerError, QStringLiteral("Couldn't read the document: its text is longer than 5000 characters."))
            << c.name;
    }
}

TEST_F(DocumentImportTest, DocxReadsWithinItsDeadline)
{
    const QString path = m_dir.write(QStringLiteral("jd.docx"), TestDocuments::docx(TestDocuments::paragraph(QStringLiteral("Role"))));
    const auto late = DocumentTextImport::readFileContents(path, ReadBudget(std::chrono::milliseconds(0), 10, 1000));
    EXPECT_FALSE(late.text.has_value());
    EXPECT_EQ(late.readerError, QStringLiteral("Couldn't read the document: it took too long."));
    EXPECT_EQ(DocumentTextImport::readFileContents(path).text, QStringLiteral("Role"));
}

// The parsers compare each attribute of an element with every earlier one:
// an element with too many is refused before they see it, in pages, Word
// documents and news feeds alike. Up to the limit everything reads.
TEST_F(DocumentImportTest, ElementsWithTooManyAttributesAreRefusedBeforeParsing)
{
    const int limit = MarkupAttributeLimit::maxPerElement;
    const QString refused = QStringLiteral("Couldn't read the document: one of its elements has more than %1 attributes.")
                                .arg(limit);
    const auto page = [](int attributes) {
        return "<html><body><p" + TestDocuments::attributes(attributes).toUtf8() + ">Apply by Friday</p></body></html>";
    };
    const auto word = [](int attributes) {
        return TestDocuments::docx(QStringLiteral("<w:p%1><w:r><w:t>Apply by Friday</w:t></w:r></w:p>")
                                       .arg(TestDocuments::attributes(attributes)));
    };
    struct Case
    {
        const char *name;
        QString file;
        QByteArray bytes;
        bool read;
    };
    const QList<Case> cases = {
        {"page at the limit", QStringLiteral("a.html"), page(limit), true},
        {"page past it", QStringLiteral("b.html"), page(20000), false},
        {"word at the limit", QStringLiteral("a.docx"), word(limit), true},
        {"word past it", QStringLiteral("b.docx"), word(30000), false},
    };
    for (const Case &c : cases) {
        const auto result = DocumentTextImport::readFileContents(m_dir.write(c.file, c.bytes));
        if (c.read) {
            EXPECT_EQ(result.text, QStringLiteral("Apply by Friday")) << c.name;
            EXPECT_EQ(result.readerError, QString()) << c.name;
        } else {
            EXPECT_FALSE(result.text.has_value()) << c.name;
            EXPECT_EQ(result.readerError, refused) << c.name;
        }
    }
    QString error;
    EXPECT_FALSE(DocumentTextImport::readDataContents(page(20000), QUrl(QStringLiteral("https://x/jd")),
                                                      QStringLiteral("text/html"), &error));
    EXPECT_EQ(error, refused);
}

// Elements left open cost the parser a look through all of them at each end
// tag: depth is bounded by that cost, not by a fixed number of levels. Pages
// that nest deep but cheaply read whole; one whose depth times its end tags
// passes the bound is refused with the reason rather than read without its end.
TEST(HtmlImportTest, NestingIsBoundByWhatItCostsTheParser)
{
    const auto unclosed = [](const char *tag, int count) {
        QByteArray page = "<html><body>";
        for (int i = 0; i < count; ++i)
            page += "<" + QByteArray(tag) + ">Point " + QByteArray::number(i) + "<br>";
        return page + "Apply by Friday</body></html>";
    };
    const QString refused = QStringLiteral("Couldn't read the document: its markup is nested too deeply.");
    struct Case
    {
        const char *name;
        QByteArray html;
        bool whole;
    };
    const QList<Case> cases = {
        {"400 unclosed <b>", unclosed("b", 400), true},
        {"400 unclosed <span>", unclosed("span", 400), true},
        {"20000 nested blocks", QByteArray("<div>").repeated(20000) + "Point 0<br>Apply by Friday" + QByteArray("</div>").repeated(20000),
         true},
        {"20000 unclosed <b> and 100000 stray end tags",
         unclosed("b", 20000).replace("</body>", QByteArray("</i>").repeated(100000) + "</body>"), false},
    };
    for (const Case &c : cases) {
        QString error;
        const auto text = DocumentTextImport::readDataContents(c.html, QUrl(QStringLiteral("https://x/jd")),
                                                               QStringLiteral("text/html"), &error,
                                                               ReadBudget(std::chrono::hours(1), 10, 1000 * 1000));
        if (c.whole) {
            ASSERT_TRUE(text.has_value()) << c.name << ": " << error.toStdString();
            EXPECT_TRUE(text->startsWith(QStringLiteral("Point 0\n"))) << c.name;
            EXPECT_TRUE(text->endsWith(QStringLiteral("\nApply by Friday"))) << c.name;
            EXPECT_EQ(error, QString()) << c.name;
        } else {
            EXPECT_FALSE(text.has_value()) << c.name;
            EXPECT_EQ(error, refused) << c.name;
        }
    }
}

// libxml2 ends the parse at a text node past 10 MB with an error that is not
// fatal, and keeps what came before. Script and style content never reaches
// its tree, so a page with an inline bundle of megabytes reads whole; visible
// text that long is refused, never cut to what came before it.
TEST(HtmlImportTest, AParseThatEndsEarlyIsNeverTakenForTheWholePage)
{
    const QByteArray huge(11 * 1024 * 1024, 'x');
    struct Case
    {
        const char *name;
        QByteArray html;
        std::optional<QString> text;
        QString error;
    };
    const QList<Case> cases = {
        {"inline script",
         "<html><body><p>Senior Engineer</p><script>var a = '" + huge + "';</script><p>Apply by Friday</p></body></html>",
         QStringLiteral("Senior Engineer\nApply by Friday"), QString()},
        {"inline style",
         "<html><head><style>p { content: '" + huge + "' }</style></head><body><p>Apply by Friday</p></body></html>",
         QStringLiteral("Apply by Friday"), QString()},
        {"visible text", "<html><body><p>Senior Engineer</p><p>" + huge + "</p><p>Apply by Friday</p></body></html>",
         std::nullopt, QStringLiteral("Couldn't read the document: its text is longer than 1000000 characters.")},
    };
    const ReadBudget roomy(std::chrono::hours(1), 10, 1000 * 1000);
    for (const Case &c : cases) {
        QString error;
        const auto text = DocumentTextImport::readDataContents(c.html, QUrl(QStringLiteral("https://x/jd")),
                                                               QStringLiteral("text/html"), &error, roomy);
        EXPECT_EQ(text, c.text) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

// A page that the PDF lists but that cannot be read leaves the document
// unreadable, rather than read without that page.
TEST_F(DocumentImportTest, APdfWithAPageThatCannotBeReadIsUnreadable)
{
    const auto result = DocumentTextImport::readFileContents(
        m_dir.write(QStringLiteral("cut.pdf"), TestDocuments::pdfWithAMissingPage("Chief Information Security Officer")));
    EXPECT_FALSE(result.text.has_value()) << result.text.value_or(QString()).toStdString();
    EXPECT_FALSE(result.isScannedPdf);
}

// Each way a PDF is refused says its own cause, whichever way the file comes
// in: picked by name, sniffed without one, or downloaded.
TEST_F(DocumentImportTest, EveryPdfRefusalNamesItsCause)
{
    QByteArray garbage = "%PDF-1.7\n";
    for (int i = 0; i < 4000; ++i)
        garbage.append(char((i * 7919) % 251));
    struct Case
    {
        const char *name;
        QByteArray pdf;
        QString error;
    };
    const QList<Case> cases = {
        {"annotations", TestDocuments::annotatedPdf("Head of Security", 10001),
         QStringLiteral("Couldn't read the PDF: page 1 has more than 10000 annotations (links, comments or form "
                        "fields), more than the PDF reader opens.")},
        {"password", TestDocuments::passwordPdf("Head of Security"),
         QStringLiteral("Couldn't read the PDF: it is protected by a password.")},
        {"damaged", garbage, QStringLiteral("Couldn't read the PDF: the file is damaged or is not a PDF.")},
        {"missing page", TestDocuments::pdfWithAMissingPage("Head of Security"),
         QStringLiteral("Couldn't read the PDF: page 2 is damaged.")},
        {"no pages", TestDocuments::pagelessPdf(), QStringLiteral("Couldn't read the PDF: it has no pages.")},
    };
    for (const Case &c : cases) {
        for (const QString &name : {QStringLiteral("jd.pdf"), QStringLiteral("jd")}) {
            const auto file = DocumentTextImport::readFileContents(m_dir.write(name, c.pdf));
            EXPECT_FALSE(file.text.has_value()) << c.name;
            EXPECT_FALSE(file.isScannedPdf) << c.name;
            EXPECT_EQ(file.readerError.toStdString(), c.error.toStdString()) << c.name << " " << name.toStdString();
        }
        QString error;
        EXPECT_FALSE(DocumentTextImport::readDataContents(c.pdf, QUrl(QStringLiteral("https://x/jd")),
                                                          QStringLiteral("application/pdf"), &error))
            << c.name;
        EXPECT_EQ(error.toStdString(), c.error.toStdString()) << c.name;
    }

    // The reader's own limit, not a guess: one annotation fewer reads.
    const auto fewer = DocumentTextImport::readFileContents(
        m_dir.write(QStringLiteral("links.pdf"), TestDocuments::annotatedPdf("Head of Security", 10000)));
    EXPECT_EQ(fewer.text.value_or(QString()).trimmed(), QStringLiteral("Head of Security")) << fewer.readerError.toStdString();
}
