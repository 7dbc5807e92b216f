#include "Account.h"
#include "AccountNotifier.h"
#include "FixedAccount.h"
#include "JDHistoryController.h"
#include "PrepFixture.h"
#include "SalaryGuidance.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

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

// A session saved under older limits can hold a text no editor lays out at
// once: it is not loaded into the editors, says why, and still exports whole.
TEST_F(JDHistoryTest, ASessionTheEditorsCannotTakeStaysInTheHistory)
{
    const QString word = QString(6000, u'x');
    const struct
    {
        const char *name;
        QString jobDescription;
        std::optional<QString> companyIntel;
        std::optional<QString> compensationIntel;
    } cases[] = {
        {"an unbroken run in the job description", QStringLiteral("Chief of staff ") + word, std::nullopt, std::nullopt},
        {"a huge paragraph of intel", QStringLiteral("Chief of staff"), QStringLiteral("news ").repeated(2500),
         std::nullopt},
        {"too many lines of compensation", QStringLiteral("Chief of staff"), std::nullopt,
         QStringLiteral("$1\n").repeated(26000)},
    };
    JDHistoryController history(m_model.get(), m_database.get());
    history.beginPresentation();
    QSignalSpy closed(&history, &JDHistoryController::closeRequested);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        JDSession session = stored(QString::fromLatin1(c.name), c.jobDescription, false, 1);
        session.companyIntel = c.companyIntel;
        session.compensationIntel = c.compensationIntel;
        m_database->saveJDSession(session);

        history.loadSession(session);
        EXPECT_EQ(history.loadError(), JDHistoryController::tooLongToOpenText());
        EXPECT_EQ(closed.count(), 0);
        EXPECT_EQ(m_model->jobDescription(), QString());
        EXPECT_EQ(m_model->activeJDSessionId(), std::nullopt);

        const QString path = m_dir.filePath(QStringLiteral("out.md"));
        ASSERT_TRUE(history.exportSession(session, path));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(c.jobDescription));
    }

    // A session the editors take loads, and the red line clears.
    const JDSession fine = stored(QStringLiteral("fine"), QStringLiteral("Chief of staff"), false, 1);
    history.loadSession(fine);
    EXPECT_EQ(history.loadError(), std::nullopt);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(m_model->jobDescription(), QStringLiteral("Chief of staff"));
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
