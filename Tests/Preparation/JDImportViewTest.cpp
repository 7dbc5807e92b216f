#include "EditorTextShape.h"
#include "JDHistoryController.h"
#include "JDHistoryView.h"
#include "JDImportView.h"
#include "PasteLimitedTextEdit.h"
#include "PrepFixture.h"
#include "QuestionPredictionView.h"
#include "TestDocuments.h"
#include "MainLoopWatch.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMessageBox>
#include <QScrollBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSet>
#include <QTest>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <limits>

namespace {

QPushButton *button(QWidget *root, const QString &text)
{
    for (QPushButton *candidate : root->findChildren<QPushButton *>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

bool errorLineShows(QWidget *root, const QString &text)
{
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->isVisible() && label->text() == text)
            return true;
    }
    return false;
}


} // namespace

class JDImportViewTest : public PrepFixture
{
};

// Whatever a document holds, the sheet keeps turning: text past the limit is
// refused, and text up to it goes into the editor (and the stored resume)
// without holding the main loop.
TEST_F(JDImportViewTest, ALongDocumentNeverHoldsTheSheet)
{
    auto view = std::make_unique<JDImportView>(m_controller.get());
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), TestEnvironment::windowExposeTimeoutMs));
    m_model->setResumeContent(QStringLiteral("kept"));
    const qsizetype limit = m_controller->maxTextChars();
    const QString tooLong = QStringLiteral("Couldn't read the document: its text is longer than %1 characters.").arg(limit);
    const auto writeDocx = [this](const QString &name, const QString &text) {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(TestDocuments::docx(TestDocuments::paragraph(text)));
        return path;
    };
    // One paragraph longer than the whole text limit.
    const QString huge = writeDocx(QStringLiteral("huge.docx"), TestDocuments::prose(limit + 1000));
    QString body;
    for (const QString &line : TestDocuments::proseLines(limit).split(QLatin1Char('\n')))
        body += TestDocuments::paragraph(line);
    const QString atLimit = m_dir.filePath(QStringLiteral("full.docx"));
    {
        QFile file(atLimit);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(TestDocuments::docx(body));
    }

    {
        MainLoopWatch watch;
        importFileAndWait(huge, JDImportController::ImportTarget::resume);
        EXPECT_EQ(m_controller->importError(), tooLong);
        EXPECT_EQ(m_model->resumeContent(), QStringLiteral("kept"));
        EXPECT_TRUE(errorLineShows(view.get(), tooLong));
        QCoreApplication::processEvents();
        EXPECT_LT(watch.longestGap(), 1000) << "the main loop stalled";
    }
    {
        // Setting the text in the editor is the main loop's own work; how long
        // it takes is Prep/EditorAtTheTextLimit's business, not a deadline here.
        importFileAndWait(atLimit, JDImportController::ImportTarget::resume);
        ASSERT_TRUE(editorsSettle(view.get()));
        EXPECT_EQ(m_model->resumeContent().size(), limit);
        const QList<QPlainTextEdit *> editors = view->findChildren<QPlainTextEdit *>();
        EXPECT_TRUE(std::any_of(editors.begin(), editors.end(),
                                [&](QPlainTextEdit *editor) { return editor->toPlainText().size() == limit; }));
    }
}

// A paste into any of the sheet's editors is held to the same limit: one
// that would pass it is refused with the reason and the text stays as it was.
TEST_F(JDImportViewTest, APastePastTheTextLimitIsRefused)
{
    auto view = std::make_unique<JDImportView>(m_controller.get());
    view->show();
    const qsizetype limit = m_controller->maxTextChars();
    const QString tooLong =
        QStringLiteral("Couldn't paste the text: the editor would then hold more than %1 characters.").arg(limit);
    m_model->setResumeContent(QStringLiteral("Resume"));
    const QList<QPlainTextEdit *> editors = view->findChildren<QPlainTextEdit *>();
    ASSERT_EQ(editors.size(), 4);
    for (QPlainTextEdit *editor : editors) {
        const QString before = editor->toPlainText();
        // Up to the limit with what stays, after replacing the selection.
        editor->selectAll();
        QGuiApplication::clipboard()->setText(TestDocuments::proseLines(limit));
        editor->paste();
        EXPECT_EQ(editor->toPlainText().size(), limit);
        EXPECT_FALSE(m_controller->importError().has_value());

        editor->setPlainText(before);
        editor->moveCursor(QTextCursor::End);
        QGuiApplication::clipboard()->setText(TestDocuments::proseLines(limit - before.size() + 1));
        editor->paste();
        EXPECT_EQ(editor->toPlainText(), before);
        EXPECT_EQ(m_controller->importError(), tooLong);
        EXPECT_TRUE(errorLineShows(view.get(), tooLong));
        m_controller->importEmail(QStringLiteral("From: hr\n\nReset the error line"));
    }
    EXPECT_EQ(m_model->resumeContent(), QStringLiteral("Resume"));
}

TEST_F(JDImportViewTest, BindsToTheControllerAndShowsOutsideTextPlainly)
{
    m_model->setJobDescription(QStringLiteral("<b>CISO</b> wanted"));
    JDAnalysis analysis = sampleAnalysis();
    analysis.strategicChallenges = {QStringLiteral("<img src=x> Build <i>trust</i>")};
    m_model->setJdAnalysis(analysis);
    auto view = std::make_unique<JDImportView>(m_controller.get());
    view->show();
    EXPECT_TRUE(m_controller->isPresented());
    auto *editor = view->findChildren<QPlainTextEdit *>().value(0);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("<b>CISO</b> wanted"));
    for (QLabel *label : view->findChildren<QLabel *>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    ASSERT_NE(button(view.get(), QStringLiteral("1 predicted questions ready")), nullptr);

    // Typing reaches the controller; its errors show in the red line.
    editor->setPlainText(QStringLiteral("typed"));
    EXPECT_EQ(m_controller->jdText(), QStringLiteral("typed"));
    m_controller->importEmail(std::nullopt);
    bool errorShown = false;
    for (QLabel *label : view->findChildren<QLabel *>())
        errorShown |= label->isVisible() && label->text() == QStringLiteral("Clipboard is empty. Copy an email body first.");
    EXPECT_TRUE(errorShown);

    const QImage picture = view->grab().toImage();
    EXPECT_FALSE(picture.isNull());
    picture.save(TestEnvironment::tempRoot() + QStringLiteral("/jd-import-sheet.png"));
    if (const QByteArray keep = qgetenv("KELVRIN_KEEP_GRABS"); !keep.isEmpty())
        picture.save(QString::fromLocal8Bit(keep) + QStringLiteral("/jd-import-sheet.png"));

    // "Activate S-Tier Prep" closes the sheet and ends the presentation.
    QSignalSpy closed(m_controller.get(), &JDImportController::closeRequested);
    button(view.get(), QStringLiteral("Activate S-Tier Prep"))->click();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(view->isVisible());
    EXPECT_FALSE(m_controller->isPresented());
}

// With an analysis the import row gains "View Questions": every button keeps
// its whole text inside the sheet's fixed width, and nothing scrolls sideways.
TEST_F(JDImportViewTest, TheImportRowFitsTheSheetWithTheAnalysisButtons)
{
    m_model->setJdAnalysis(sampleAnalysis());
    auto view = std::make_unique<JDImportView>(m_controller.get());
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), TestEnvironment::windowExposeTimeoutMs));
    auto *scroll = view->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    QCoreApplication::processEvents();
    const QRect visible = scroll->viewport()->rect();
    for (const QString &text : {QStringLiteral("Import File"), QStringLiteral("From Email"),
                                QStringLiteral("Import from URL"), QStringLiteral("Analyze with AI"),
                                QStringLiteral("View Questions"), QStringLiteral("Fetch Intel")}) {
        QPushButton *candidate = button(view.get(), text);
        ASSERT_NE(candidate, nullptr) << text.toStdString();
        ASSERT_TRUE(candidate->isVisible()) << text.toStdString();
        EXPECT_GE(candidate->width(), candidate->sizeHint().width()) << text.toStdString();
        const QRect inViewport(candidate->mapTo(scroll->viewport(), QPoint(0, 0)), candidate->size());
        EXPECT_TRUE(visible.contains(inViewport)) << text.toStdString();
    }
    EXPECT_EQ(scroll->widget()->width(), scroll->viewport()->width());
}

// The address field is wide enough for a job posting's whole address and
// says what it is for.
TEST_F(JDImportViewTest, TheUrlPromptHasRoomForAWholeAddress)
{
    auto view = std::make_unique<JDImportView>(m_controller.get());
    view->show();
    button(view.get(), QStringLiteral("Import from URL"))->click();
    auto *prompt = view->findChild<QInputDialog *>();
    ASSERT_NE(prompt, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(prompt, TestEnvironment::windowExposeTimeoutMs));
    auto *field = prompt->findChild<QLineEdit *>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Job Description URL"));
    const QString address = QStringLiteral("https://jobs.example.com/acme/senior-backend-engineer-4211");
    EXPECT_GE(field->width(), field->fontMetrics().horizontalAdvance(address) + 16);
    prompt->reject();
}

// Cancel closes the prompt but keeps the typed address, offered again next time.
TEST_F(JDImportViewTest, CancellingTheUrlPromptKeepsTheTypedAddress)
{
    auto view = std::make_unique<JDImportView>(m_controller.get());
    view->show();
    const QString address = QStringLiteral("https://jobs.example.com/acme/ciso");
    button(view.get(), QStringLiteral("Import from URL"))->click();
    auto *prompt = view->findChild<QInputDialog *>();
    ASSERT_NE(prompt, nullptr);
    auto *field = prompt->findChild<QLineEdit *>();
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, address);
    prompt->reject();
    EXPECT_EQ(m_controller->urlInput(), address);
    EXPECT_FALSE(m_controller->importError().has_value());
    EXPECT_TRUE(m_server->requests().isEmpty());

    QTest::qWait(0); // the closed prompt deletes itself
    button(view.get(), QStringLiteral("Import from URL"))->click();
    QInputDialog *again = nullptr;
    for (QInputDialog *candidate : view->findChildren<QInputDialog *>())
        again = candidate->isVisible() ? candidate : again;
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->textValue(), address);
    again->reject();
}

// The resume's length counts characters as the reader sees them.
TEST_F(JDImportViewTest, TheResumeLengthCountsCharacters)
{
    auto view = std::make_unique<JDImportView>(m_controller.get());
    view->show();
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("CISO"), QStringLiteral("4 chars")},
        {QStringLiteral("\U0001F44D\U0001F3FD"), QStringLiteral("1 chars")},
        {QStringLiteral("Jose\u0301 \u00E9"), QStringLiteral("6 chars")},
        {QStringLiteral("a\r\nb"), QStringLiteral("3 chars")},
    };
    for (const auto &[resume, expected] : cases) {
        m_model->setResumeContent(resume);
        // Counted on a worker.
        EXPECT_TRUE(TestEnvironment::waitUntil([&] { return errorLineShows(view.get(), expected); }))
            << expected.toStdString();
    }
}

// The red line sits below every section; a failed import started at the top
// of the sheet scrolls it into sight instead of failing out of view.
TEST_F(JDImportViewTest, AFailedImportScrollsItsMessageIntoSight)
{
    auto view = std::make_unique<JDImportView>(m_controller.get());
    view->resize(view->width(), 420);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), TestEnvironment::windowExposeTimeoutMs));
    auto *scroll = view->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    QCoreApplication::processEvents();
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the sheet must be taller than its window here";
    scroll->verticalScrollBar()->setValue(0);

    m_controller->setUrlInput(QStringLiteral("http://jobs.example.com/posting"));
    m_controller->importFromUrl();
    const QString message = QStringLiteral("Invalid URL. Only HTTPS is supported for security.");
    QLabel *line = nullptr;
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        for (QLabel *label : view->findChildren<QLabel *>()) {
            if (label->isVisible() && label->text() == message)
                line = label;
        }
        return line != nullptr;
    }));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        const QRect inViewport(line->mapTo(scroll->viewport(), QPoint(0, 0)), line->size());
        return scroll->viewport()->rect().contains(inViewport);
    }));
}

// A session's long preview wraps within the history sheet: nothing scrolls
// sideways and the row is as wide as the list.
TEST_F(JDImportViewTest, AHistoryRowWrapsItsLongPreview)
{
    JDSession session;
    session.id = QStringLiteral("L");
    session.title = QStringLiteral("Senior Backend Engineer at Acme");
    session.rawJobDescription = QStringLiteral("Requirements: five or more years of Go or Rust, Kubernetes in "
                                               "production, PostgreSQL at scale and distributed systems design.");
    session.createdAt = QDateTime::currentDateTimeUtc();
    session.updatedAt = session.createdAt;
    m_database->saveJDSession(session);
    JDHistoryView history(m_model.get(), m_database.get());
    history.resize(480, 360);
    history.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&history, TestEnvironment::windowExposeTimeoutMs));
    auto *list = history.findChild<QListWidget *>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    EXPECT_LE(list->visualItemRect(list->item(0)).width(), list->viewport()->width());
    EXPECT_GT(list->visualItemRect(list->item(0)).height(), 3 * list->fontMetrics().lineSpacing())
        << "the preview takes a second line";
    const QString spoken = list->item(0)->data(Qt::AccessibleTextRole).toString();
    EXPECT_TRUE(spoken.startsWith(QStringLiteral("Senior Backend Engineer at Acme, "))) << spoken.toStdString();
    EXPECT_TRUE(spoken.endsWith(session.rawJobDescription.left(100))) << spoken.toStdString();
    EXPECT_FALSE(spoken.contains(QStringLiteral("Analyzed"))) << "no analysis, no badge";
    if (const QByteArray keep = qgetenv("KELVRIN_KEEP_GRABS"); !keep.isEmpty())
        history.grab().save(QString::fromLocal8Bit(keep) + QStringLiteral("/jd-history.png"));
}

TEST_F(JDImportViewTest, ASheetDestroyedMidAnalysisLeavesTheWorkRunning)
{
    auto *view = new JDImportView(m_controller.get());
    view->show();
    m_controller->setJdText(QStringLiteral("Security architect"));
    button(view, QStringLiteral("Analyze with AI"))->click();
    ASSERT_EQ(m_service->requests.size(), 1);
    delete view;
    EXPECT_FALSE(m_controller->isPresented());
    QSignalSpy finished(m_controller.get(), &JDImportController::analysisFinished);
    m_service->resolve(0, sampleAnalysis());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return finished.count() == 1; }));
    EXPECT_TRUE(m_model->jdAnalysis().has_value());
    EXPECT_EQ(m_database->loadJDSessions().size(), 1);
}

// The preparation sheet's export writes the file, and a write that fails is
// reported with its reason instead of passing for done.
TEST_F(JDImportViewTest, ThePreparationExportReportsAFailedWrite)
{
    QuestionPredictionView questions(sampleAnalysis().predictedQuestions, std::nullopt, {});
    questions.show();
    button(&questions, QStringLiteral("Export"))->click();
    auto *dialog = questions.findChild<QFileDialog *>();
    ASSERT_NE(dialog, nullptr);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("prep.md"));
    Q_EMIT dialog->fileSelected(target);
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_EQ(questions.findChild<QMessageBox *>(QStringLiteral("exportFailedAlert")), nullptr);

    Q_EMIT dialog->fileSelected(dir.filePath(QStringLiteral("missing/prep.md")));
    auto *alert = questions.findChild<QMessageBox *>(QStringLiteral("exportFailedAlert"));
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->text().startsWith(QStringLiteral("Export failed: "))) << alert->text().toStdString();
    EXPECT_TRUE(alert->isVisible());
    alert->reject();
    dialog->reject();
}

TEST_F(JDImportViewTest, SubSheetsShowWhatTheyAreGiven)
{
    const JDAnalysis analysis = sampleAnalysis();
    QuestionPredictionView questions(analysis.predictedQuestions, std::nullopt, {});
    EXPECT_TRUE(questions.exportText().contains(QStringLiteral("### 1. [Leadership] How do you build a team?")));
    questions.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&questions, TestEnvironment::windowExposeTimeoutMs));
    const QLabel *title = nullptr;
    for (const QLabel *label : questions.findChildren<QLabel *>())
        title = label->text() == QStringLiteral("Interview Preparation") ? label : title;
    ASSERT_NE(title, nullptr);
    EXPECT_LT(title->height(), 2 * title->fontMetrics().lineSpacing()) << "the title keeps to one line";
    for (QLabel *label : questions.findChildren<QLabel *>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);

    JDSession session;
    session.id = QStringLiteral("S");
    session.title = QStringLiteral("Saved <b>role</b>");
    session.rawJobDescription = QStringLiteral("Saved role text");
    session.createdAt = QDateTime::currentDateTimeUtc();
    session.updatedAt = session.createdAt;
    m_database->saveJDSession(session);
    JDHistoryView history(m_model.get(), m_database.get());
    ASSERT_EQ(history.controller()->sessions().size(), 1);
    history.controller()->loadSession(history.controller()->sessions().at(0));
    EXPECT_EQ(m_model->activeJDSessionId(), QStringLiteral("S"));
}

// "Import File" and "Import Resume" offer the document types first and every
// file as the other choice, so a saved web page can be picked; picked there,
// it imports as the page's text.
TEST_F(JDImportViewTest, TheImportDialogsOfferAllFilesAndASavedPageImports)
{
    QTemporaryDir dir;
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const QString posting = write(QStringLiteral("posting.html"),
                                  "<!DOCTYPE html><html><head><title>Jobs</title></head><body>"
                                  "<h1>Staff Engineer</h1><p>Build &amp; run our platform.</p></body></html>");
    const QString resume = write(QStringLiteral("resume.htm"),
                                 "<html><body><h2>Ada Lovelace</h2><ul><li>Led the analytical engine team</li></ul>"
                                 "</body></html>");
    auto view = std::make_unique<JDImportView>(m_controller.get());
    view->show();

    const struct {
        const char *button;
        QString path;
        std::function<QString()> imported;
        const char *expected;
    } cases[] = {
        {"Import File", posting, [&] { return m_controller->jdText(); }, "Build & run our platform."},
        {"Import Resume", resume, [&] { return m_model->resumeContent(); }, "Led the analytical engine team"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        button(view.get(), QString::fromLatin1(c.button))->click();
        QFileDialog *dialog = nullptr;
        for (QFileDialog *candidate : view->findChildren<QFileDialog *>()) {
            if (candidate->isVisible())
                dialog = candidate;
        }
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QString::fromLatin1(c.button));
        EXPECT_EQ(dialog->nameFilters(),
                  QStringList({QStringLiteral("Documents (*.txt *.pdf *.rtf *.docx)"), QStringLiteral("All files (*)")}));
        EXPECT_EQ(dialog->selectedNameFilter(), QStringLiteral("Documents (*.txt *.pdf *.rtf *.docx)"));

        // The user switches to every file and picks the page.
        dialog->selectNameFilter(QStringLiteral("All files (*)"));
        QSignalSpy finished(m_controller.get(), &JDImportController::fileImportFinished);
        dialog->setDirectory(dir.path());
        dialog->selectFile(QFileInfo(c.path).fileName());
        static_cast<QDialog *>(dialog)->accept(); // as the dialog's Open button does
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return finished.count() == 1; }, std::chrono::seconds(20)));
        EXPECT_FALSE(m_controller->importError()) << m_controller->importError().value_or(QString()).toStdString();
        const QString text = c.imported();
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.expected))) << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1Char('<'))) << text.toStdString();
    }
}

// A source that offers Markdown or HTML before plain text gives only its
// plain text, through the same limits: a word no editor wraps quickly is
// refused whole, whatever formats carry it.
TEST_F(JDImportViewTest, PastesTakePlainTextOnlyThroughTheLimits)
{
    auto view = std::make_unique<JDImportView>(m_controller.get());
    view->show();
    QPlainTextEdit *editor = view->findChildren<QPlainTextEdit *>().constFirst();
    auto *rich = new QMimeData;
    rich->setData(QStringLiteral("text/markdown"), "# Role\n\n**Lead** " + QByteArray(190000, 'm'));
    rich->setHtml(QStringLiteral("<b>Lead</b> the team"));
    rich->setText(QStringLiteral("Lead the security team"));
    QGuiApplication::clipboard()->setMimeData(rich);
    editor->paste();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Lead the security team"));

    auto *word = new QMimeData;
    word->setData(QStringLiteral("text/markdown"), QByteArray(300000, 'w'));
    word->setText(QString(300000, u'w'));
    QGuiApplication::clipboard()->setMimeData(word);
    editor->paste();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Lead the security team"));
    // Said of the paste, not of a document.
    EXPECT_EQ(m_controller->importError(), ReadBudget().pasteFailureText(ReadBudget::Stop::wordTooLong));
    EXPECT_TRUE(m_controller->importError()->startsWith(QStringLiteral("Couldn't paste the text: ")));
}

// A file import shows it is busy until its read ends, as a URL import does.
TEST_F(JDImportViewTest, AFileImportShowsItIsBusy)
{
    auto view = std::make_unique<JDImportView>(m_controller.get());
    view->show();
    const QString path = m_dir.filePath(QStringLiteral("resume.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Incident response lead");
    }
    QSignalSpy finished(m_controller.get(), &JDImportController::fileImportFinished);
    m_controller->importFile(path, JDImportController::ImportTarget::resume);
    EXPECT_TRUE(errorLineShows(view.get(), QStringLiteral("Reading the resume…")));
    m_controller->importFile(path, JDImportController::ImportTarget::jobDescription);
    EXPECT_TRUE(errorLineShows(view.get(), QStringLiteral("Reading the file…")));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return finished.count() == 2; }, std::chrono::seconds(20)));
    EXPECT_FALSE(errorLineShows(view.get(), QStringLiteral("Reading the resume…")));
    EXPECT_FALSE(errorLineShows(view.get(), QStringLiteral("Reading the file…")));
}

// Every file dialog of the preparation screens opens in the Documents folder
// (the home folder without one), never where the app was started from, and
// then where the user last chose a file: imports and exports each their own.
TEST_F(JDImportViewTest, FileDialogsOpenInDocumentsThenWhereTheUserLastChoseAFile)
{
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", home.toUtf8());
    const auto restoreHome = qScopeGuard([&] { qputenv("HOME", savedHome); });

    JDSession session;
    session.id = QStringLiteral("F");
    session.title = QStringLiteral("Chief Information Security Officer");
    session.rawJobDescription = QStringLiteral("Own the security programme.");
    session.createdAt = QDateTime::currentDateTimeUtc();
    session.updatedAt = session.createdAt;
    m_database->saveJDSession(session);
    JDImportView imports(m_controller.get());
    QuestionPredictionView questions(sampleAnalysis().predictedQuestions, std::nullopt, {});
    JDHistoryView history(m_model.get(), m_database.get());
    auto *list = history.findChild<QListWidget *>();
    ASSERT_TRUE(list && list->count() == 1);
    list->setCurrentRow(0);

    struct Opener
    {
        const char *name;
        QWidget *view;
        const char *button;
        bool saves;
        QString suggested;
    };
    const Opener openers[] = {
        {"import file", &imports, "Import File", false, QString()},
        {"import resume", &imports, "Import Resume", false, QString()},
        {"preparation export", &questions, "Export", true, QStringLiteral("Interview_Prep.md")},
        {"saved session export", &history, "Export", true, QStringLiteral("Chief Information Security_prep.md")},
    };
    // Opens the dialog and returns it, after checking the folder and name it offers.
    const auto open = [](const Opener &opener, const QString &folder) -> QFileDialog * {
        QSet<QFileDialog *> before;
        for (QFileDialog *old : opener.view->findChildren<QFileDialog *>())
            before.insert(old);
        button(opener.view, QString::fromLatin1(opener.button))->click();
        QFileDialog *dialog = nullptr;
        for (QFileDialog *candidate : opener.view->findChildren<QFileDialog *>()) {
            if (!before.contains(candidate))
                dialog = candidate;
        }
        EXPECT_NE(dialog, nullptr) << opener.name;
        if (!dialog)
            return nullptr;
        EXPECT_EQ(dialog->directory().absolutePath(), folder) << opener.name;
        if (opener.saves) {
            EXPECT_EQ(dialog->selectedFiles().value(0), QDir(folder).filePath(opener.suggested)) << opener.name;
        }
        return dialog;
    };
    const auto expectAll = [&](const char *when, const QString &importFolder, const QString &exportFolder) {
        SCOPED_TRACE(when);
        for (const Opener &opener : openers) {
            if (QFileDialog *dialog = open(opener, opener.saves ? exportFolder : importFolder))
                dialog->reject();
        }
    };

    expectAll("no Documents folder", home, home);
    const QString documents = home + QStringLiteral("/Documents");
    ASSERT_TRUE(QDir().mkpath(documents));
    expectAll("a Documents folder", documents, documents);

    // A resume picked elsewhere, and an export saved to a third folder.
    const QString picked = dir.filePath(QStringLiteral("picked"));
    const QString saved = dir.filePath(QStringLiteral("saved"));
    ASSERT_TRUE(QDir().mkpath(picked) && QDir().mkpath(saved));
    QFile resume(picked + QStringLiteral("/resume.txt"));
    ASSERT_TRUE(resume.open(QIODevice::WriteOnly));
    resume.write("Ada Lovelace, analytical engines");
    resume.close();
    QSignalSpy imported(m_controller.get(), &JDImportController::fileImportFinished);
    // Picked, as the dialog's Open button does: the dialog closes.
    const auto pick = [](QFileDialog *dialog, const QString &path) {
        Q_EMIT dialog->fileSelected(path);
        dialog->close();
    };
    pick(open(openers[1], documents), resume.fileName());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return imported.count() == 1; }, std::chrono::seconds(20)));
    expectAll("after an import", picked, documents);
    pick(open(openers[2], documents), saved + QStringLiteral("/Interview_Prep.md"));
    ASSERT_TRUE(QFileInfo::exists(saved + QStringLiteral("/Interview_Prep.md")));
    expectAll("after an export", picked, saved);

    // A remembered folder that is gone no longer counts.
    ASSERT_TRUE(QDir(picked).removeRecursively());
    expectAll("the import folder removed", documents, saved);
}

// What the user typed or pasted is the user's work: closing the sheet (Escape,
// Close) and opening it again shows it as it was, the company name too, until
// the user clears it.
TEST_F(JDImportViewTest, TheTypedTextStaysWhenTheSheetClosesUntilTheUserClearsIt)
{
    m_model->setJobDescription(QStringLiteral("Activated earlier"));
    const auto open = [this] {
        auto view = std::make_unique<JDImportView>(m_controller.get());
        view->show();
        return view;
    };
    const auto jdEditor = [](QWidget *view) { return view->findChildren<QPlainTextEdit *>().value(0); };
    const QString posting = QStringLiteral("Senior security engineer\nYou will own threat models.");

    auto view = open();
    ASSERT_NE(jdEditor(view.get()), nullptr);
    EXPECT_EQ(jdEditor(view.get())->toPlainText(), QStringLiteral("Activated earlier"));
    jdEditor(view.get())->selectAll();
    QApplication::clipboard()->setText(posting);
    jdEditor(view.get())->paste();
    auto *company = view->findChild<QLineEdit *>();
    ASSERT_NE(company, nullptr);
    QTest::keyClicks(company, QStringLiteral("Acme"));

    const struct
    {
        const char *way;
        std::function<void(QWidget *)> close;
    } closings[] = {
        {"Escape", [](QWidget *sheet) { QTest::keyClick(sheet, Qt::Key_Escape); }},
        {"Close", [](QWidget *sheet) { button(sheet, QStringLiteral("Close"))->click(); }},
    };
    for (const auto &closing : closings) {
        SCOPED_TRACE(closing.way);
        closing.close(view.get());
        ASSERT_FALSE(view->isVisible());
        view.reset();
        view = open();
        EXPECT_EQ(jdEditor(view.get())->toPlainText().toStdString(), posting.toStdString());
        EXPECT_EQ(view->findChild<QLineEdit *>()->text().toStdString(), "Acme");
    }

    // Cleared by the user, the posting is gone: the job description in use shows.
    button(view.get(), QStringLiteral("Clear All"))->click();
    view.reset();
    view = open();
    EXPECT_EQ(jdEditor(view.get())->toPlainText().toStdString(), "Activated earlier");
}

// A chooser asked for again while it is open comes forward instead of a
// second one opening behind it, whichever button asks, in the sheet and in
// the sheets it opens.
TEST_F(JDImportViewTest, AChooserAskedForAgainComesForwardInsteadOfASecondOne)
{
    JDSession session;
    session.id = QStringLiteral("E");
    session.title = QStringLiteral("Security lead");
    session.rawJobDescription = QStringLiteral("Lead the security team.");
    session.createdAt = QDateTime::currentDateTimeUtc();
    session.updatedAt = session.createdAt;
    m_database->saveJDSession(session);
    JDImportView sheet(m_controller.get());
    sheet.show();
    QuestionPredictionView questions(sampleAnalysis().predictedQuestions, std::nullopt, {});
    questions.show();
    JDHistoryView history(m_model.get(), m_database.get());
    history.show();
    history.findChild<QListWidget *>()->setCurrentRow(0);

    const struct
    {
        QWidget *window;
        const char *first;
        const char *second;
    } cases[] = {
        {&sheet, "Import File", "Import File"},
        {&sheet, "Import File", "Import Resume"},
        {&sheet, "Import Resume", "Import from URL"},
        {&sheet, "Import from URL", "Import File"},
        {&questions, "Export", "Export"},
        {&history, "Export", "Export"},
    };
    const auto shownDialogs = [](QWidget *window) {
        QList<QDialog *> shown;
        for (QDialog *dialog : window->findChildren<QDialog *>()) {
            if (dialog->isVisible())
                shown << dialog;
        }
        return shown;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.first) + ", then " + c.second);
        button(c.window, QString::fromLatin1(c.first))->click();
        const QList<QDialog *> first = shownDialogs(c.window);
        ASSERT_EQ(first.size(), 1);
        // The user goes back to the window and asks again.
        c.window->activateWindow();
        button(c.window, QString::fromLatin1(c.second))->click();
        EXPECT_EQ(shownDialogs(c.window), first);
        first.constFirst()->reject();
    }
}

// The main loop keeps turning while a long text comes into the sheet, by
// every way a long text comes: the panic key, heard between two turns, never
// waits for an editor. (The goal, 100 ms, is Prep/EditorCostSheetSet's and
// Prep/SessionLoadTurn's longest_turn_ms; a crowded test machine stretches
// every turn, so the bound here sits between what one showed, 180 ms, and
// what setting such a text in one turn costs, 500 ms and more.)
TEST_F(JDImportViewTest, ThePanicKeyIsHeardWhileALongTextComesIn)
{
    constexpr qint64 boundMs = 250;
    JDImportView sheet(m_controller.get());
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet, TestEnvironment::windowExposeTimeoutMs));
    // Short lines (a list of sites, a table read a cell a line) as many as an
    // editor takes: what costs an editor most to take in.
    QString lines;
    for (int i = 0; i < EditorTextShape::maxLines - 10; ++i)
        lines += QStringLiteral("Site %1 office\n").arg(i, 6, 10, QLatin1Char('0'));
    JDSession session;
    session.id = QStringLiteral("L");
    session.title = QStringLiteral("Sites");
    session.rawJobDescription = lines;
    session.createdAt = QDateTime::currentDateTimeUtc();
    session.updatedAt = session.createdAt;
    m_database->saveJDSession(session);
    const QString file = m_dir.write(QStringLiteral("sites.txt"), lines.toUtf8());
    JDHistoryController history(m_model.get(), m_database.get());
    history.beginPresentation();

    const struct
    {
        const char *way;
        std::function<void()> bringIn;
        std::function<void()> takeOut;
    } ways[] = {
        {"a saved session loaded", [&] { history.loadSession(history.sessions().constFirst()); },
         [&] { m_controller->clearAll(); }},
        {"a file imported as the job description",
         [&] { importFileAndWait(file, JDImportController::ImportTarget::jobDescription); },
         [&] { m_controller->setJdText(QString()); }},
        {"a file imported as the resume", [&] { importFileAndWait(file, JDImportController::ImportTarget::resume); },
         [&] { m_model->setResumeContent(QString()); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.way);
        // The fastest of a few runs: a moment the machine was busy elsewhere
        // weighs on none of them.
        qint64 longest = std::numeric_limits<qint64>::max();
        for (int run = 0; run < 3 && longest >= boundMs; ++run) {
            way.takeOut();
            ASSERT_TRUE(editorsSettle(&sheet));
            const MainLoopWatch loop(std::chrono::milliseconds(5));
            way.bringIn();
            ASSERT_TRUE(editorsSettle(&sheet));
            longest = std::min(longest, loop.longestGap());
        }
        EXPECT_LT(longest, boundMs) << "the main loop stood still";
        const QList<PasteLimitedTextEdit *> editors = sheet.findChildren<PasteLimitedTextEdit *>();
        EXPECT_TRUE(std::any_of(editors.begin(), editors.end(), [&](PasteLimitedTextEdit *editor) {
            return editor->toPlainText().size() == lines.size() && !editor->isReadOnly();
        })) << "the whole text, editable";
    }
}

// A draft typed over the sheet's text is the user's work: loading another
// saved session (by the Load button, a double click or Return on its row)
// asks first, and Cancel or Escape keeps the draft where it was.
TEST_F(JDImportViewTest, LoadingASessionAsksBeforeReplacingATypedDraft)
{
    for (const auto &[id, text] : {std::pair{QStringLiteral("A"), QStringLiteral("Role A: lead the security team")},
                                   std::pair{QStringLiteral("B"), QStringLiteral("Role B: run the platform team")}}) {
        JDSession session;
        session.id = id;
        session.title = text;
        session.rawJobDescription = text;
        session.createdAt = QDateTime::currentDateTimeUtc().addSecs(id == QLatin1String("A") ? -60 : 0);
        session.updatedAt = session.createdAt;
        m_database->saveJDSession(session);
    }
    JDImportView sheet(m_controller.get());
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet, TestEnvironment::windowExposeTimeoutMs));
    const auto openHistory = [&sheet]() -> JDHistoryView * {
        button(&sheet, QStringLiteral("History"))->click();
        return sheet.findChild<JDHistoryView *>();
    };
    const auto rowOf = [](JDHistoryView *history, const QString &id) {
        const QList<JDSession> sessions = history->controller()->sessions();
        for (int row = 0; row < sessions.size(); ++row) {
            if (sessions.at(row).id == id)
                return row;
        }
        return -1;
    };
    // B loaded: nothing typed yet, so nothing is asked.
    JDHistoryView *history = openHistory();
    ASSERT_NE(history, nullptr);
    auto *list = history->findChild<QListWidget *>();
    list->setCurrentRow(rowOf(history, QStringLiteral("B")));
    button(history, QStringLiteral("Load"))->click();
    EXPECT_EQ(history->findChild<QMessageBox *>(QStringLiteral("replaceQuestion")), nullptr);
    ASSERT_TRUE(editorsSettle(&sheet));
    QPlainTextEdit *editor = sheet.findChildren<QPlainTextEdit *>().constFirst();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Role B: run the platform team"));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !sheet.findChild<JDHistoryView *>(); }));

    // The user types a draft over it.
    editor->setFocus();
    editor->selectAll();
    const QString draft = QStringLiteral("My own notes on role C");
    QTest::keyClicks(editor, draft);
    ASSERT_EQ(m_controller->jdText(), draft);

    history = openHistory();
    ASSERT_NE(history, nullptr);
    list = history->findChild<QListWidget *>();
    const int rowA = rowOf(history, QStringLiteral("A"));
    list->setCurrentRow(rowA);
    const struct
    {
        const char *way;
        std::function<void()> load;
        std::function<void(QMessageBox *)> answer;
    } declined[] = {
        {"Load, then Cancel", [&] { button(history, QStringLiteral("Load"))->click(); },
         [](QMessageBox *box) { box->button(QMessageBox::Cancel)->click(); }},
        {"a double click, then Escape",
         [&] {
             const QPoint at = list->visualItemRect(list->item(rowA)).center();
             QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
             QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
         },
         [](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); }},
        {"Return on the row, then Return", [&] { list->setFocus(); QTest::keyClick(list, Qt::Key_Return); },
         [](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Return); }},
    };
    for (const auto &way : declined) {
        SCOPED_TRACE(way.way);
        way.load();
        QMessageBox *question = history->findChild<QMessageBox *>(QStringLiteral("replaceQuestion"));
        ASSERT_NE(question, nullptr);
        ASSERT_TRUE(question->isVisible());
        EXPECT_TRUE(question->informativeText().contains(QStringLiteral("the job description")))
            << question->informativeText().toStdString();
        way.answer(question);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] {
            return !history->findChild<QMessageBox *>(QStringLiteral("replaceQuestion"));
        }));
        EXPECT_EQ(editor->toPlainText(), draft);
        EXPECT_EQ(m_model->activeJDSessionId(), QStringLiteral("B"));
        EXPECT_TRUE(history->isVisible());
    }

    // Loaded after all: the session's text replaces the draft.
    button(history, QStringLiteral("Load"))->click();
    QMessageBox *question = history->findChild<QMessageBox *>(QStringLiteral("replaceQuestion"));
    ASSERT_NE(question, nullptr);
    for (QAbstractButton *choice : question->buttons()) {
        if (choice->text() == QLatin1String("Load"))
            choice->click();
    }
    ASSERT_TRUE(editorsSettle(&sheet));
    EXPECT_EQ(m_model->activeJDSessionId(), QStringLiteral("A"));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Role A: lead the security team"));
}

// What the sheet holds, the job description typed there and the company
// name, outlives the app: a relaunch (or a quit) finds it as the user left
// it, read back from the settings on disk.
TEST_F(JDImportViewTest, TheSheetsTextOutlivesARelaunch)
{
    m_model->setJobDescription(QStringLiteral("Activated earlier"));
    const QString draft = QStringLiteral("Draft: principal engineer, payments");
    {
        JDImportView sheet(m_controller.get());
        sheet.show();
        QPlainTextEdit *editor = sheet.findChildren<QPlainTextEdit *>().constFirst();
        editor->setFocus();
        editor->selectAll();
        QTest::keyClicks(editor, draft);
        QTest::keyClicks(sheet.findChild<QLineEdit *>(), QStringLiteral("Acme"));
    }
    // The app ends as a relaunch ends it: what it holds in memory is gone.
    m_controller.reset();
    m_model.reset();
    UserDefaults::standard().sync();
    UserDefaults onDisk(UserDefaults::standard().filePath());
    EXPECT_EQ(onDisk.string(QStringLiteral("jobDescriptionDraft")), draft);
    EXPECT_EQ(onDisk.string(QStringLiteral("companyNameDraft")), QStringLiteral("Acme"));

    m_model = std::make_unique<AppModel>();
    m_advisory->setModel(m_model.get());
    makeController();
    JDImportView sheet(m_controller.get());
    sheet.show();
    ASSERT_TRUE(editorsSettle(&sheet));
    EXPECT_EQ(sheet.findChildren<QPlainTextEdit *>().constFirst()->toPlainText(), draft);
    EXPECT_EQ(sheet.findChild<QLineEdit *>()->text(), QStringLiteral("Acme"));
}
