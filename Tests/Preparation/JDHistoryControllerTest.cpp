#include "Account.h"
#include "AccountNotifier.h"
#include "FixedAccount.h"
#include "JDHistoryController.h"
#include "PrepFixture.h"
#include "SalaryGuidance.h"
#include "EditorTextShape.h"
#include "JDImportView.h"
#include "PasteLimitedTextEdit.h"
#include "TestDocuments.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>

#include <algorithm>
#include <functional>

#include <nlohmann/json.hpp>

class JDHistoryTest : public PrepFixture
{
protected:
    void TearDown() override
    {
        Account::install(nullptr);
        PrepFixture::TearDown();
    }
    JDSession stored(const QString &id, const QString &text, bool withAnalysis, int minutesAgo)
    {
        JDSession session;
        session.id = id;
        session.title = text.left(20);
        session.rawJobDescription = text;
        session.companyIntel = QStringLiteral("intel of ") + id;
        if (withAnalysis)
            session.analysisJSON = QString::fromStdString(nlohmann::json(sampleAnalysis()).dump());
        session.createdAt = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo);
        session.updatedAt = session.createdAt;
        m_database->saveJDSession(session);
        return session;
    }
};

TEST_F(JDHistoryTest, LoadingASessionRecomputesEverythingDerived)
{
    const JDSession analysed = stored(QStringLiteral("A"), QStringLiteral("CISO security role"), true, 5);
    const JDSession plain = stored(QStringLiteral("B"), QStringLiteral("Plain role"), false, 1);
    JDHistoryController history(m_model.get(), m_database.get());
    history.beginPresentation();
    ASSERT_EQ(history.sessions().size(), 2);
    EXPECT_EQ(history.sessions().at(0).id, QStringLiteral("B")); // newest first

    QSignalSpy closed(&history, &JDHistoryController::closeRequested);
    history.loadSession(analysed);
    EXPECT_EQ(m_model->jobDescription(), QStringLiteral("CISO security role"));
    EXPECT_EQ(m_model->companyIntel(), QStringLiteral("intel of A"));
    EXPECT_EQ(m_model->compensationIntel(), QString());
    EXPECT_EQ(m_model->activeJDSessionId(), QStringLiteral("A"));
    EXPECT_TRUE(m_model->salaryGuidance().has_value());
    EXPECT_TRUE(m_model->isInterviewMode());
    EXPECT_EQ(closed.count(), 1);

    // A session without an analysis leaves no figures of the previous one.
    m_model->setResumeMatches({ResumeMatch{}});
    history.loadSession(plain);
    EXPECT_FALSE(m_model->jdAnalysis().has_value());
    EXPECT_FALSE(m_model->salaryGuidance().has_value());
    EXPECT_TRUE(m_model->resumeMatches().isEmpty());
}

// What the app stored itself always opens, read back from the database
// file: a session saved under older limits with a 12,000-character paragraph
// loads into the editor as any other, and one whose texts no editor could
// take at once (an unbroken run, a paragraph past the limit, more lines than
// an editor sets quickly) opens read-only in the sheet, never cut in the state.
TEST_F(JDHistoryTest, EverySavedSessionOpens)
{
    const struct
    {
        const char *name;
        QString jobDescription;
        std::optional<QString> companyIntel;
        std::optional<QString> compensationIntel;
        bool editable;
    } cases[] = {
        {"a 12,000-character paragraph", QStringLiteral("Chief of staff\n") + TestDocuments::prose(12000),
         std::nullopt, std::nullopt, true},
        {"an unbroken run in the job description",
         QStringLiteral("Chief of staff ") + QString(EditorTextShape::maxRunChars + 5000, u'x'), std::nullopt,
         std::nullopt, false},
        {"a huge paragraph of intel", QStringLiteral("Chief of staff"), TestDocuments::prose(420000), std::nullopt,
         false},
        {"too many lines of compensation", QStringLiteral("Chief of staff"), std::nullopt,
         QStringLiteral("$1\n").repeated(EditorTextShape::maxLines + 5000), false},
    };
    for (const auto &c : cases) {
        JDSession session = stored(QString::fromLatin1(c.name), c.jobDescription, false, 1);
        session.companyIntel = c.companyIntel;
        session.compensationIntel = c.compensationIntel;
        m_database->saveJDSession(session);
    }
    // The sessions as the next launch reads them from the file.
    m_controller.reset();
    m_database.reset();
    m_database = std::make_unique<DatabaseManager>(m_dir.filePath(QStringLiteral("bramblewick.db")));
    m_options.database = m_database.get();
    makeController();

    JDHistoryController history(m_model.get(), m_database.get());
    history.beginPresentation();
    QSignalSpy closed(&history, &JDHistoryController::closeRequested);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<JDSession> sessions = history.sessions();
        const auto found = std::find_if(sessions.begin(), sessions.end(),
                                        [&c](const JDSession &row) { return row.id == QLatin1String(c.name); });
        ASSERT_NE(found, sessions.end());
        const qsizetype closedBefore = closed.count();
        history.loadSession(*found);
        EXPECT_EQ(history.loadError(), std::nullopt);
        EXPECT_EQ(closed.count(), closedBefore + 1);
        EXPECT_EQ(m_model->jobDescription(), c.jobDescription);
        EXPECT_EQ(m_model->companyIntel(), c.companyIntel.value_or(QString()));
        EXPECT_EQ(m_model->compensationIntel(), c.compensationIntel.value_or(QString()));

        // The sheet shows it: editable when an editor takes it, else read-only.
        JDImportView view(m_controller.get());
        view.show();
        ASSERT_TRUE(editorsSettle(&view));
        const QList<PasteLimitedTextEdit *> editors = view.findChildren<PasteLimitedTextEdit *>();
        ASSERT_EQ(editors.size(), 4);
        bool anyReadOnly = false;
        for (PasteLimitedTextEdit *editor : editors) {
            EXPECT_EQ(editor->isReadOnly(), editor->isOversize());
            anyReadOnly = anyReadOnly || editor->isOversize();
        }
        EXPECT_EQ(anyReadOnly, !c.editable);
        // Whole, it copies as it is, though a paragraph too costly to lay
        // out at once shows in lines.
        editors.constFirst()->selectAll();
        editors.constFirst()->copy();
        EXPECT_EQ(QGuiApplication::clipboard()->text() == c.jobDescription, !editors.constFirst()->isShowingPart());
        const auto *note = view.findChild<QLabel *>(QStringLiteral("oversizeNote"));
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->isVisibleTo(&view), !c.editable);
        // Shown, in part or whole, the texts in the state stay whole.
        EXPECT_EQ(m_model->jobDescription(), c.jobDescription);
        EXPECT_EQ(m_controller->jdText(), c.jobDescription);
        EXPECT_EQ(m_model->companyIntel(), c.companyIntel.value_or(QString()));
        EXPECT_EQ(m_model->compensationIntel(), c.compensationIntel.value_or(QString()));
    }
    // The lines past what an editor sets quickly show in part, and say so.
    JDImportView view(m_controller.get());
    ASSERT_TRUE(editorsSettle(&view));
    const QList<PasteLimitedTextEdit *> editors = view.findChildren<PasteLimitedTextEdit *>();
    EXPECT_TRUE(editors.at(2)->isShowingPart());
    EXPECT_TRUE(view.findChild<QLabel *>(QStringLiteral("oversizeNote"))->text().contains(QStringLiteral("beginning")));
}

TEST_F(JDHistoryTest, DeletingAndExporting)
{
    stored(QStringLiteral("A"), QStringLiteral("First"), false, 3);
    stored(QStringLiteral("B"), QStringLiteral("Second"), true, 2);
    stored(QStringLiteral("C"), QStringLiteral("Third"), false, 1);
    m_model->setActiveJDSessionId(QStringLiteral("B"));
    m_model->setJobDescription(QStringLiteral("Second"));
    JDHistoryController history(m_model.get(), m_database.get());
    history.beginPresentation();

    history.deleteSessions({0, 1}); // C and B
    EXPECT_EQ(history.sessions().size(), 1);
    EXPECT_EQ(m_database->loadJDSessions().size(), 1);
    // The deleted active session is no longer active; its material stays.
    EXPECT_FALSE(m_model->activeJDSessionId().has_value());
    EXPECT_EQ(m_model->jobDescription(), QStringLiteral("Second"));

    const JDSession last = history.sessions().at(0);
    const QString path = m_dir.filePath(JDHistoryController::exportFileName(last));
    ASSERT_TRUE(history.exportSession(last, path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("# First\n\n**Date**: "));
    EXPECT_TRUE(path.endsWith(QStringLiteral("First_prep.md")));
    EXPECT_FALSE(history.loadError().has_value());

    // A write that fails says so on the red line instead of passing for done.
    EXPECT_FALSE(history.exportSession(last, m_dir.filePath(QStringLiteral("no/such/dir.md"))));
    ASSERT_TRUE(history.loadError().has_value());
    EXPECT_TRUE(history.loadError()->startsWith(QStringLiteral("Export failed: "))) << history.loadError()->toStdString();
    EXPECT_GT(history.loadError()->size(), QStringLiteral("Export failed: ").size()) << "with the reason";
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("no/such/dir.md"))));

    history.deleteSessionById(last);
    EXPECT_TRUE(history.sessions().isEmpty());
}

TEST_F(JDHistoryTest, ListFollowsSignInAndSignOut)
{
    stored(QStringLiteral("OWNERLESS"), QStringLiteral("Saved signed out"), false, 2);
    JDHistoryController history(m_model.get(), m_database.get());
    history.beginPresentation();
    ASSERT_EQ(history.sessions().size(), 1);

    Account::install(std::make_shared<FixedAccount>(QStringLiteral("user-1")));
    stored(QStringLiteral("MINE"), QStringLiteral("Saved signed in"), false, 1);
    AccountNotifier::instance().postDidSignIn();
    // Signed in: the adopted row and the account's own.
    EXPECT_EQ(history.sessions().size(), 2);

    Account::install(nullptr);
    AccountNotifier::instance().postDidSignOut();
    EXPECT_TRUE(history.sessions().isEmpty());

    // A closed sheet does not reload.
    history.endPresentation();
    Account::install(std::make_shared<FixedAccount>(QStringLiteral("user-1")));
    AccountNotifier::instance().postDidSignIn();
    EXPECT_TRUE(history.sessions().isEmpty());
}

// The sheet has one error line: once the next action succeeds, a failure of
// an earlier one no longer stands there as if it still held.
TEST_F(JDHistoryTest, AnErrorLineClearsWhenTheNextActionSucceeds)
{
    struct Case
    {
        const char *name;
        std::function<void(JDHistoryController &)> succeed;
    };
    const Case cases[] = {
        {"export", [this](JDHistoryController &history) {
             const JDSession first = history.sessions().at(0);
             EXPECT_TRUE(history.exportSession(first, m_dir.filePath(JDHistoryController::exportFileName(first))));
         }},
        {"delete one", [](JDHistoryController &history) { history.deleteSessionById(history.sessions().at(0)); }},
        {"delete several", [](JDHistoryController &history) { history.deleteSessions({0, 1}); }},
        {"reload", [](JDHistoryController &history) { history.loadSessions(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        stored(QStringLiteral("A"), QStringLiteral("First"), false, 3);
        stored(QStringLiteral("B"), QStringLiteral("Second"), false, 2);
        JDHistoryController history(m_model.get(), m_database.get());
        history.beginPresentation();
        ASSERT_EQ(history.sessions().size(), 2);
        ASSERT_FALSE(history.exportSession(history.sessions().at(0), m_dir.filePath(QStringLiteral("no/such/dir.md"))));
        ASSERT_TRUE(history.loadError().has_value());

        c.succeed(history);
        EXPECT_FALSE(history.loadError().has_value()) << history.loadError().value_or(QString()).toStdString();
        for (const JDSession &left : m_database->loadJDSessions())
            m_database->deleteJDSession(left.id);
    }
}
