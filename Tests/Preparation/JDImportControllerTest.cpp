#include "AdvisoryError.h"
#include "DocumentReadJob.h"
#include "JDHistoryController.h"
#include "LoadableModule.h"
#include "PrepFixture.h"
#include "TestDocuments.h"
#include "MainLoopWatch.h"
#include "TestEnvironment.h"

#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

constexpr auto kWait = std::chrono::seconds(10);

} // namespace

class AnalysisTest : public PrepFixture
{
protected:
    void startAnalysis(const QString &text)
    {
        m_controller->setJdText(text);
        m_controller->analyzeJD();
    }
    bool waitFinished(QSignalSpy &spy, int count = 1)
    {
        return TestEnvironment::waitUntil([&] { return spy.count() >= count; }, kWait);
    }
};

TEST_F(AnalysisTest, ResultIsSpreadOverTheStateAndStoredWithTheAnalysedText)
{
    m_controller->beginPresentation();
    QSignalSpy finished(m_controller.get(), &JDImportController::analysisFinished);
    startAnalysis(QStringLiteral("  Chief Information Security Officer\nLead the security program  \n"));
    EXPECT_TRUE(m_controller->isAnalyzing());
    EXPECT_TRUE(m_model->isAnalyzingJD());
    EXPECT_FALSE(m_controller->canAnalyze());
    // An edit while the analysis runs does not change what is stored.
    m_controller->setJdText(QStringLiteral("edited meanwhile"));
    m_service->resolve(0, sampleAnalysis());
    ASSERT_TRUE(waitFinished(finished));

    EXPECT_FALSE(m_controller->isAnalyzing());
    EXPECT_FALSE(m_model->isAnalyzingJD());
    ASSERT_TRUE(m_model->jdAnalysis().has_value());
    EXPECT_EQ(m_model->jdAnalysis()->strategicChallenges, sampleAnalysis().strategicChallenges);
    EXPECT_EQ(m_model->companyIntel(), QStringLiteral("Series C fintech"));
    EXPECT_EQ(m_model->compensationIntel(),
              QStringLiteral("Salary: $300k-$400k\nEquity: Not mentioned\n\nContext: Equity refresh"));
    EXPECT_TRUE(m_model->advisoryNoticeText().startsWith(QStringLiteral("[STRATEGIC CHALLENGES]\n1. Build a security program")));
    EXPECT_EQ(m_model->advisoryNotice(), AdvisoryNotice::result);
    EXPECT_TRUE(m_model->salaryGuidance().has_value());

    const QList<JDSession> rows = m_database->loadJDSessions();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].rawJobDescription, QStringLiteral("Chief Information Security Officer\nLead the security program"));
    EXPECT_EQ(rows[0].title, QStringLiteral("Chief Information Security Officer"));
    ASSERT_TRUE(rows[0].analysis().has_value());
    EXPECT_EQ(rows[0].analysis()->predictedQuestions, sampleAnalysis().predictedQuestions);
    EXPECT_EQ(m_model->activeJDSessionId(), rows[0].id);
    EXPECT_EQ(rows[0].id, rows[0].id.toUpper());
    // The store did not reload the editor.
    EXPECT_EQ(m_controller->jdText(), QStringLiteral("edited meanwhile"));
}

// The analysis reply comes from a server and fills two of the sheet's
// editors: a text no editor could take is left out, and said so, as a
// document's would be; the rest of the analysis still applies.
TEST_F(AnalysisTest, ReplyTextsAnEditorCannotTakeAreLeftOutAndSaid)
{
    m_model->setCompanyIntel(QStringLiteral("kept intel"));
    m_model->setCompensationIntel(QStringLiteral("kept pay"));
    m_controller->beginPresentation();
    QSignalSpy finished(m_controller.get(), &JDImportController::analysisFinished);
    startAnalysis(QStringLiteral("Chief Information Security Officer"));
    JDAnalysis analysis = sampleAnalysis();
    analysis.companyIntel = QString(200000, u'x');
    analysis.compensationIntel.salaryRange = QStringLiteral("$300k ") + TestDocuments::prose(400000);
    m_service->resolve(0, analysis);
    ASSERT_TRUE(waitFinished(finished));

    ASSERT_TRUE(m_model->jdAnalysis().has_value());
    EXPECT_EQ(m_model->jdAnalysis()->strategicChallenges, sampleAnalysis().strategicChallenges);
    EXPECT_EQ(m_model->companyIntel(), QStringLiteral("kept intel"));
    EXPECT_EQ(m_model->compensationIntel(), QStringLiteral("kept pay"));
    const ReadBudget budget;
    EXPECT_EQ(m_controller->importError(),
              ReadBudget::ledBy(budget.failureText(ReadBudget::Stop::wordTooLong),
                                QStringLiteral("The analysis's company intel was left out:"))
                  + QLatin1Char(' ')
                  + ReadBudget::ledBy(budget.failureText(ReadBudget::Stop::lineTooLong),
                                      QStringLiteral("The analysis's compensation summary was left out:")));
}

TEST_F(AnalysisTest, AnalysingTheActiveTextAgainUpdatesItsRow)
{
    m_controller->beginPresentation();
    QSignalSpy finished(m_controller.get(), &JDImportController::analysisFinished);
    startAnalysis(QStringLiteral("CISO at Acme"));
    m_service->resolve(0, sampleAnalysis(QStringLiteral("first")));
    ASSERT_TRUE(waitFinished(finished));
    const JDSession first = m_database->loadJDSessions().value(0);

    // Activating without edits stores nothing new.
    m_controller->activate();
    ASSERT_EQ(m_database->loadJDSessions().size(), 1);
    m_controller->beginPresentation();

    startAnalysis(QStringLiteral("CISO at Acme"));
    m_service->resolve(1, sampleAnalysis(QStringLiteral("second")));
    ASSERT_TRUE(waitFinished(finished, 2));
    const QList<JDSession> rows = m_database->loadJDSessions();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].id, first.id);
    EXPECT_EQ(rows[0].createdAt, first.createdAt);
    EXPECT_GT(rows[0].updatedAt, first.updatedAt);
    EXPECT_EQ(rows[0].analysis()->executiveTone, QStringLiteral("second"));

    // One character more is a new session that becomes the active one.
    m_controller->setJdText(QStringLiteral("CISO at Acme!"));
    m_controller->activate();
    EXPECT_EQ(m_database->loadJDSessions().size(), 2);
    EXPECT_NE(m_model->activeJDSessionId(), first.id);
}

TEST_F(AnalysisTest, ANewRunStopsTheOldOneWhichWritesNothing)
{
    m_controller->beginPresentation();
    QSignalSpy finished(m_controller.get(), &JDImportController::analysisFinished);
    startAnalysis(QStringLiteral("First role"));
    startAnalysis(QStringLiteral("Second role"));
    ASSERT_EQ(m_service->requests, (QList<QString>{QStringLiteral("First role"), QStringLiteral("Second role")}));

    m_service->resolve(1, sampleAnalysis(QStringLiteral("second")));
    ASSERT_TRUE(waitFinished(finished));
    const QString advice = m_model->advisoryNoticeText();
    // The stopped run ends later, successfully and with a failure: neither writes.
    m_service->resolve(0, sampleAnalysis(QStringLiteral("first")));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !m_advisory->isGenerating(); }, kWait));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(m_model->jdAnalysis()->executiveTone, QStringLiteral("second"));
    EXPECT_EQ(m_model->advisoryNoticeText(), advice);
    EXPECT_EQ(m_database->loadJDSessions().size(), 1);
    EXPECT_EQ(m_database->loadJDSessions().value(0).rawJobDescription, QStringLiteral("Second role"));

    startAnalysis(QStringLiteral("Third"));
    startAnalysis(QStringLiteral("Fourth"));
    m_service->fail(2, std::make_exception_ptr(AdvisoryError::apiError(QStringLiteral("boom"))));
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_controller->importError().has_value());
    EXPECT_TRUE(m_controller->isAnalyzing());
    m_service->fail(3, std::make_exception_ptr(AdvisoryError::apiError(QStringLiteral("quota exceeded"))));
    ASSERT_TRUE(waitFinished(finished, 2));
    EXPECT_EQ(m_controller->importError(),
              QStringLiteral("Analysis failed: ") + AdvisoryError::apiError(QStringLiteral("quota exceeded")).description());
    EXPECT_FALSE(m_controller->isAnalyzing());
    EXPECT_FALSE(m_model->isAnalyzingJD());
}

TEST_F(AnalysisTest, AStoppedRunEndingLeavesTheBusyFlagToTheNewerOne)
{
    m_controller->beginPresentation();
    QSignalSpy finished(m_controller.get(), &JDImportController::analysisFinished);
    startAnalysis(QStringLiteral("First role"));
    startAnalysis(QStringLiteral("Second role"));
    m_service->resolve(0, sampleAnalysis(QStringLiteral("first")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_advisory->isGenerating()) << "the second analysis still runs";
    EXPECT_TRUE(m_controller->isAnalyzing());

    m_service->resolve(1, sampleAnalysis(QStringLiteral("second")));
    ASSERT_TRUE(waitFinished(finished));
    EXPECT_FALSE(m_advisory->isGenerating());
    EXPECT_EQ(m_model->jdAnalysis()->executiveTone, QStringLiteral("second"));
}

// An analysis applies only while the text it analysed is still the active
// job description: one activated meanwhile (from the sheet or from the saved
// sessions) keeps its own analysis, advice and session.
TEST_F(AnalysisTest, AnAnalysisOverrunByAnotherActivatedJobDescriptionWritesNothing)
{
    enum class Meanwhile { activateSameText, activateOtherText, loadOtherSession };
    struct Case
    {
        const char *name;
        Meanwhile meanwhile;
        bool applies;
    };
    const Case cases[] = {
        {"the analysed text activated", Meanwhile::activateSameText, true},
        {"another text activated", Meanwhile::activateOtherText, false},
        {"another saved session loaded", Meanwhile::loadOtherSession, false},
    };
    const QString analysed = QStringLiteral("Staff engineer at Initech");
    const QString other = QStringLiteral("Principal engineer at Hooli");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const JDSession &session : m_database->loadJDSessions())
            m_database->deleteJDSession(session.id);
        m_model->setJdAnalysis(std::nullopt);
        m_model->setActiveJDSessionId(std::nullopt);
        m_model->setJobDescription(QString());
        m_model->setAdvisoryText(QString());

        JDSession saved;
        saved.id = QStringLiteral("SAVED-OTHER");
        saved.title = other;
        saved.rawJobDescription = other;
        saved.createdAt = m_now;
        saved.updatedAt = m_now;
        m_database->saveJDSession(saved);

        m_controller->beginPresentation();
        QSignalSpy finished(m_controller.get(), &JDImportController::analysisFinished);
        startAnalysis(analysed);
        switch (c.meanwhile) {
        case Meanwhile::activateSameText:
            m_controller->activate();
            break;
        case Meanwhile::activateOtherText:
            m_controller->setJdText(other);
            m_controller->activate();
            break;
        case Meanwhile::loadOtherSession: {
            JDHistoryController history(m_model.get(), m_database.get());
            history.loadSession(saved);
            break;
        }
        }
        const std::optional<QString> activeBefore = m_model->activeJDSessionId();
        const QString adviceBefore = m_model->advisoryNoticeText();
        m_service->resolve(int(m_service->requests.size()) - 1, sampleAnalysis(QStringLiteral("late")));
        ASSERT_TRUE(waitFinished(finished));
        EXPECT_FALSE(m_model->isAnalyzingJD());
        EXPECT_FALSE(m_advisory->isGenerating());

        if (c.applies) {
            ASSERT_TRUE(m_model->jdAnalysis().has_value());
            EXPECT_EQ(m_model->jdAnalysis()->executiveTone, QStringLiteral("late"));
            EXPECT_TRUE(m_model->advisoryNoticeText().startsWith(QStringLiteral("[STRATEGIC CHALLENGES]")));
            EXPECT_EQ(m_model->activeJDSessionId(), activeBefore) << "the activated row takes the analysis";
            bool found = false;
            for (const JDSession &session : m_database->loadJDSessions()) {
                if (session.id == *activeBefore) {
                    found = true;
                    EXPECT_EQ(session.rawJobDescription, analysed);
                    ASSERT_TRUE(session.analysis().has_value());
                    EXPECT_EQ(session.analysis()->executiveTone, QStringLiteral("late"));
                }
            }
            EXPECT_TRUE(found);
        } else {
            EXPECT_FALSE(m_model->jdAnalysis().has_value() && m_model->jdAnalysis()->executiveTone == QStringLiteral("late"));
            EXPECT_EQ(m_model->advisoryNoticeText(), adviceBefore);
            EXPECT_EQ(m_model->activeJDSessionId(), activeBefore);
            EXPECT_EQ(m_model->jobDescription(), other);
            for (const JDSession &session : m_database->loadJDSessions())
                EXPECT_NE(session.rawJobDescription, analysed) << "the overrun text is not stored";
        }
        m_controller->endPresentation();
    }
}

TEST_F(AnalysisTest, ASheetClosedMidTaskLeavesTheNextPresentationAlone)
{
    for (const bool succeeds : {true, false}) {
        SCOPED_TRACE(succeeds);
        m_controller->beginPresentation();
        QSignalSpy finished(m_controller.get(), &JDImportController::analysisFinished);
        startAnalysis(QStringLiteral("Head of Security"));
        m_controller->endPresentation();
        m_controller->beginPresentation();
        m_controller->setJdText(QStringLiteral("typed in the new sheet"));
        EXPECT_FALSE(m_controller->isAnalyzing());
        EXPECT_TRUE(m_model->isAnalyzingJD());

        const int index = int(m_service->requests.size()) - 1;
        if (succeeds)
            m_service->resolve(index, sampleAnalysis());
        else
            m_service->fail(index, std::make_exception_ptr(AdvisoryError::apiError(QStringLiteral("down"))));
        ASSERT_TRUE(waitFinished(finished));
        EXPECT_EQ(m_controller->jdText(), QStringLiteral("typed in the new sheet"));
        EXPECT_FALSE(m_controller->importError().has_value());
        EXPECT_FALSE(m_controller->isAnalyzing());
        EXPECT_FALSE(m_model->isAnalyzingJD());
        if (succeeds) {
            EXPECT_TRUE(m_model->jdAnalysis().has_value());
            EXPECT_EQ(m_database->loadJDSessions().value(0).rawJobDescription, QStringLiteral("Head of Security"));
        }
        m_controller->endPresentation();
    }
}

TEST_F(AnalysisTest, TheControllerCanGoFirst)
{
    m_controller->beginPresentation();
    startAnalysis(QStringLiteral("Role"));
    m_controller.reset();
    m_service->resolve(0, sampleAnalysis());
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return !m_advisory->isGenerating(); }, kWait));
    EXPECT_FALSE(m_model->jdAnalysis().has_value());
}

TEST_F(AnalysisTest, SheetBookkeepingFollowsTheActiveSession)
{
    m_model->setJobDescription(QStringLiteral("Stored JD"));
    m_model->setActiveJDSessionId(QStringLiteral("S1"));
    m_controller->beginPresentation();
    EXPECT_EQ(m_controller->jdText(), QStringLiteral("Stored JD"));
    EXPECT_EQ(m_controller->persistedJDText(), QStringLiteral("Stored JD"));
    m_controller->setJdText(QStringLiteral("my edits"));

    // Loading the session that is already active keeps the edits.
    m_model->setActiveJDSessionId(QStringLiteral("S1"));
    EXPECT_EQ(m_controller->jdText(), QStringLiteral("my edits"));
    // Another session replaces them.
    m_model->setJobDescription(QStringLiteral("Other JD"));
    m_model->setActiveJDSessionId(QStringLiteral("S2"));
    EXPECT_EQ(m_controller->jdText(), QStringLiteral("Other JD"));

    m_controller->clearAll();
    EXPECT_EQ(m_controller->jdText(), QString());
    EXPECT_FALSE(m_model->activeJDSessionId().has_value());
    EXPECT_EQ(m_model->jobDescription(), QStringLiteral("Other JD"));

    // Activation: blanks count for the analyse button, not for activation.
    m_controller->setJdText(QStringLiteral("   "));
    EXPECT_TRUE(m_controller->canAnalyze());
    EXPECT_FALSE(m_controller->canActivate());
    m_model->setAdvisoryText(QStringLiteral("Processing your request"));
    m_controller->setJdText(QStringLiteral("\n") + QString(70, u'x') + QStringLiteral("\nmore"));
    QSignalSpy closed(m_controller.get(), &JDImportController::closeRequested);
    m_controller->activate();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(m_model->isInterviewMode());
    EXPECT_EQ(m_model->advisoryText(), QString());
    EXPECT_EQ(m_database->loadJDSessions().value(0).title, QString(60, u'x'));
    // Blanks around the same text store nothing more.
    m_controller->setJdText(QString(70, u'x') + QStringLiteral("\nmore \n"));
    m_controller->activate();
    EXPECT_EQ(m_database->loadJDSessions().size(), 1);
}

TEST_F(AnalysisTest, FileAndEmailImportsWriteTheirTargets)
{
    m_controller->beginPresentation();
    const QString pdf = m_dir.filePath(QStringLiteral("resume.pdf"));
    {
        QFile file(pdf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(TestDocuments::imageOnlyPdf());
    }
    m_model->setResumeContent(QStringLiteral("kept"));
    importFileAndWait(pdf, JDImportController::ImportTarget::resume);
    EXPECT_EQ(m_controller->importError(), JDImportController::scannedPdfMessage());
    EXPECT_EQ(m_model->resumeContent(), QStringLiteral("kept"));
    importFileAndWait(m_dir.filePath(QStringLiteral("missing.txt")), JDImportController::ImportTarget::resume);
    EXPECT_EQ(m_controller->importError(), QStringLiteral("Unable to read resume file."));
    importFileAndWait(m_dir.filePath(QStringLiteral("missing.txt")), JDImportController::ImportTarget::jobDescription);
    EXPECT_EQ(m_controller->importError(), QStringLiteral("Unable to read the selected file."));
    m_controller->reportImporterFailure(JDImportController::ImportTarget::resume, QStringLiteral("No access"));
    EXPECT_EQ(m_controller->importError(), QStringLiteral("Resume import failed: No access"));

    const QString rtf = m_dir.filePath(QStringLiteral("empty.rtf"));
    {
        QFile file(rtf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\\rtf1\\ansi}");
    }
    // A document without text never takes the place of the editor's.
    m_controller->setJdText(QStringLiteral("old"));
    importFileAndWait(rtf, JDImportController::ImportTarget::jobDescription);
    EXPECT_EQ(m_controller->jdText(), QStringLiteral("old"));
    EXPECT_EQ(m_controller->importError(),
              QStringLiteral("The selected file has no text, so the job description was left as it was."));

    m_controller->importEmail(QStringLiteral("From: hr\n\nWe are hiring a CISO"));
    EXPECT_EQ(m_controller->jdText(), QStringLiteral("We are hiring a CISO"));
    m_controller->importEmail(std::nullopt);
    EXPECT_EQ(m_controller->importError(), QStringLiteral("Clipboard is empty. Copy an email body first."));
    EXPECT_EQ(m_controller->jdText(), QStringLiteral("We are hiring a CISO"));
}

// Every way text comes in holds the one limit: a file, and the clipboard of
// "From Email". Past it nothing changes but the error line.
TEST_F(AnalysisTest, ImportsAndPastesPastTheTextLimitChangeNothing)
{
    m_options.readBudget = [] { return ReadBudget(std::chrono::seconds(10), 10, 40); };
    makeController();
    m_controller->beginPresentation();
    EXPECT_EQ(m_controller->maxTextChars(), 40);
    const QString tooLong = QStringLiteral("Couldn't read the document: its text is longer than 40 characters.");
    m_controller->setJdText(QStringLiteral("kept"));
    m_model->setResumeContent(QStringLiteral("kept"));

    m_controller->importEmail(QString(41, u'x'));
    EXPECT_EQ(m_controller->importError(),
              QStringLiteral("Couldn't use the copied e-mail: its text is longer than 40 characters."));
    EXPECT_EQ(m_controller->jdText(), QStringLiteral("kept"));
    m_controller->importEmail(QString(40, u'x'));
    EXPECT_FALSE(m_controller->importError().has_value());
    EXPECT_EQ(m_controller->jdText(), QString(40, u'x'));

    const QString path = m_dir.filePath(QStringLiteral("resume.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(41, 'y'));
    }
    importFileAndWait(path, JDImportController::ImportTarget::resume);
    EXPECT_EQ(m_controller->importError(), tooLong);
    EXPECT_EQ(m_model->resumeContent(), QStringLiteral("kept"));
}

TEST_F(AnalysisTest, AResumePdfWithoutThePdfReaderShowsWhyAndKeepsTheResume)
{
    m_controller->beginPresentation();
    const QString pdf = m_dir.filePath(QStringLiteral("resume.pdf"));
    {
        QFile file(pdf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(TestDocuments::textPdf({QStringLiteral("Ten years in security")}));
    }
    m_model->setResumeContent(QStringLiteral("kept"));
    QTemporaryDir noModules;
    LoadableModule::setSearchDirectories({noModules.path()});
    importFileAndWait(pdf, JDImportController::ImportTarget::resume);
    LoadableModule::setSearchDirectories({});
    EXPECT_EQ(m_controller->importError(),
              std::optional<QString>(QStringLiteral("Couldn't read the PDF: the PDF reader kelvrin-pdf.so is not installed.")));
    EXPECT_EQ(m_model->resumeContent(), QStringLiteral("kept"));

    importFileAndWait(pdf, JDImportController::ImportTarget::resume);
    EXPECT_FALSE(m_controller->importError().has_value());
    EXPECT_TRUE(m_model->resumeContent().contains(QStringLiteral("Ten years in security")));
}

// A small PDF whose one page inflates to megabytes of drawing: reading it
// takes far longer than its size suggests. The main loop keeps turning while
// it is read, the read gives up at its deadline with a plain message, and a
// newer import or the end of the presentation stops it without a write.
class SlowDocumentTest : public PrepFixture
{
protected:
    void SetUp() override
    {
        PrepFixture::SetUp();
        m_options.readBudget = [this] {
            return ReadBudget(m_timeout, ReadBudget::defaultMaxPages, ReadBudget::defaultMaxTextChars);
        };
        makeController();
        m_heavy = m_dir.filePath(QStringLiteral("heavy.pdf"));
        QFile file(m_heavy);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(TestDocuments::heavyPagePdf(24 * 1024 * 1024));
    }
    void TearDown() override
    {
        PrepFixture::TearDown();
        // Every reader given up was killed: none is left to slow the next test.
        EXPECT_TRUE(TestEnvironment::waitUntil([] { return DocumentReadJob::runningReaders() == 0; }));
    }

    QString m_heavy;
    std::chrono::milliseconds m_timeout{400};
};

TEST_F(SlowDocumentTest, TheMainLoopKeepsTurningAndTheReadGivesUpAtItsDeadline)
{
    m_controller->beginPresentation();
    m_controller->setJdText(QStringLiteral("kept"));
    const MainLoopWatch loop;

    QSignalSpy finished(m_controller.get(), &JDImportController::fileImportFinished);
    m_controller->importFile(m_heavy, JDImportController::ImportTarget::jobDescription);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return finished.count() == 1; }, kWait));
    EXPECT_EQ(m_controller->importError(), QStringLiteral("Couldn't read the document: it took too long."));
    EXPECT_EQ(m_controller->jdText(), QStringLiteral("kept"));
    EXPECT_GE(loop.elapsed(), 400);
    EXPECT_LT(loop.longestGap(), 1000) << "the main loop stalled while the document was read";
}

// Four pages that cannot be read in time, each given up at its deadline and
// its reader killed with it: a small document picked next is read, not
// refused as busy nor kept waiting.
TEST_F(SlowDocumentTest, ASmallFileReadsAtOnceAfterFourHeavyOnes)
{
    const QByteArray heavy = TestDocuments::heavyPagePdf(48 * 1024 * 1024);
    QStringList heavyFiles;
    for (int i = 1; i <= 4; ++i) {
        heavyFiles.append(m_dir.filePath(QStringLiteral("heavy-%1.pdf").arg(i)));
        QFile file(heavyFiles.constLast());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(heavy);
    }
    const QString docx = m_dir.filePath(QStringLiteral("role.docx"));
    {
        QFile file(docx);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(TestDocuments::docx(TestDocuments::paragraph(QStringLiteral("Head of Security"))));
    }
    m_controller->beginPresentation();
    QSignalSpy finished(m_controller.get(), &JDImportController::fileImportFinished);
    for (int i = 1; i <= 4; ++i) {
        m_controller->importFile(heavyFiles.at(i - 1), JDImportController::ImportTarget::jobDescription);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return finished.count() == i; }, kWait));
        EXPECT_EQ(m_controller->importError(), QStringLiteral("Couldn't read the document: it took too long."));
    }

    // No deadline that a loaded machine could miss: the file is read, not refused.
    m_timeout = std::chrono::minutes(2);
    m_controller->importFile(docx, JDImportController::ImportTarget::jobDescription);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return finished.count() == 5; }, std::chrono::minutes(2)));
    EXPECT_FALSE(m_controller->importError().has_value()) << m_controller->importError()->toStdString();
    EXPECT_EQ(m_controller->jdText(), QStringLiteral("Head of Security"));
}

TEST_F(SlowDocumentTest, ANewerImportOrTheSheetClosingStopsTheRunningOne)
{
    // No deadline is part of this: none that a loaded machine could miss.
    m_timeout = std::chrono::minutes(2);
    const QString text = m_dir.filePath(QStringLiteral("role.txt"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Head of Security");
    }
    m_controller->beginPresentation();
    QSignalSpy finished(m_controller.get(), &JDImportController::fileImportFinished);
    m_controller->importFile(m_heavy, JDImportController::ImportTarget::jobDescription);
    m_controller->importFile(text, JDImportController::ImportTarget::jobDescription);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return finished.count() == 1; }, kWait));
    EXPECT_EQ(m_controller->jdText(), QStringLiteral("Head of Security"));
    EXPECT_FALSE(m_controller->importError().has_value());

    // Once the stopped reader is gone, nothing more has arrived.
    m_model->setResumeContent(QStringLiteral("resume"));
    m_controller->importFile(m_heavy, JDImportController::ImportTarget::resume);
    m_controller->endPresentation();
    ASSERT_TRUE(TestEnvironment::waitUntil([] { return DocumentReadJob::runningReaders() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(m_controller->importError().has_value());
    EXPECT_EQ(m_model->resumeContent(), QStringLiteral("resume"));
}

// Picking a resume while the job description's file is still being read
// keeps both: each target has its own read, and each shows it is busy.
TEST_F(AnalysisTest, AResumeAndAJobDescriptionAreReadSideBySide)
{
    const auto write = [this](const char *name, const QByteArray &text) {
        const QString path = m_dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    };
    const QString jd = write("role.txt", "Head of Security, remote");
    const QString resume = write("resume.txt", "Ten years of incident response");
    m_controller->beginPresentation();
    QSignalSpy finished(m_controller.get(), &JDImportController::fileImportFinished);
    m_controller->importFile(jd, JDImportController::ImportTarget::jobDescription);
    m_controller->importFile(resume, JDImportController::ImportTarget::resume);
    EXPECT_TRUE(m_controller->isImportingJdFile());
    EXPECT_TRUE(m_controller->isImportingResumeFile());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return finished.count() == 2; }, std::chrono::seconds(20)));
    EXPECT_EQ(m_controller->jdText(), QStringLiteral("Head of Security, remote"));
    EXPECT_EQ(m_model->resumeContent(), QStringLiteral("Ten years of incident response"));
    EXPECT_FALSE(m_controller->isImportingJdFile());
    EXPECT_FALSE(m_controller->isImportingResumeFile());
    EXPECT_FALSE(m_controller->importError().has_value());
}

// "From Email" holds the e-mail's body to the editors' limits, each refusal
// with its reason and said of the e-mail; the header block and the signature
// are cut first, so what is cut never counts.
TEST_F(AnalysisTest, AnEmailThatNoEditorCanLayOutIsRefusedWithItsReason)
{
    m_controller->beginPresentation();
    m_controller->setJdText(QStringLiteral("kept"));
    m_controller->importEmail(QStringLiteral("From: hr\n\n") + QString(300000, u'w'));
    EXPECT_EQ(m_controller->importError(), ReadBudget().emailFailureText(ReadBudget::Stop::wordTooLong));
    EXPECT_TRUE(m_controller->importError()->startsWith(QStringLiteral("Couldn't use the copied e-mail: ")));
    m_controller->importEmail(QStringLiteral("From: hr\n\n") + TestDocuments::prose(400000));
    EXPECT_EQ(m_controller->importError(), ReadBudget().emailFailureText(ReadBudget::Stop::lineTooLong));
    EXPECT_EQ(m_controller->jdText(), QStringLiteral("kept"));
    // A long e-mail of ordinary lines goes in.
    m_controller->importEmail(QStringLiteral("From: hr\n\n") + TestDocuments::proseLines(200000));
    EXPECT_EQ(m_controller->jdText().size(), 200000);

    // A signature carrying a picture as one endless line of base64.
    QStringList body;
    for (int i = 0; i < 10; ++i)
        body << QStringLiteral("Requirement %1: lead the security programme.").arg(i);
    const QString signature = QStringLiteral("--\nSam Rivera, Talent\n") + QString(100000, u'Q');
    m_controller->importEmail(QStringLiteral("From: hr\nSubject: Role\n\n") + body.join(u'\n') + u'\n' + signature);
    EXPECT_EQ(m_controller->importError(), std::nullopt);
    EXPECT_EQ(m_controller->jdText(), body.join(u'\n'));
}
