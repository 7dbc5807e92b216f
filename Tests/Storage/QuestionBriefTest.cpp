#include "InterviewQuestion.h"
#include "QuestionBriefCacheRow.h"
#include "QuestionBriefStore.h"
#include "QuestionBriefStoreError.h"
#include "StorageTestSupport.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

const QDateTime kNow = QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);

const char *kPayload = R"({
  "company_research": "Acme sells anvils.",
  "likely_questions": [
    {"question": "How would you build the program?", "what_they_want": "A plan", "approach": "Start with risk",
     "follow_up": "And the budget?", "category": "Strategy", "ignored_key": 1},
    {"question": "Tell me about an incident.", "what_they_want": "Calm", "approach": "STAR"}
  ],
  "star_stories": [
    {"title": "Breach", "situation": "S", "task": "T", "action": "A", "result": "R", "source_evidence": "CV line 3"}
  ],
  "questions_to_ask": [{"question": "What keeps you up?", "why_it_lands": "Shows care"}]
})";

QuestionBriefCacheRow row(const QString &briefId, const QString &userId, const QString &contextType,
                          const QDateTime &createdAt, const QDateTime &expiresAt)
{
    return {briefId,
            userId,
            std::nullopt,
            3,
            contextType,
            QString::fromUtf8(kPayload),
            QStringLiteral(R"({"resume":"doc-1"})"),
            createdAt,
            expiresAt,
            createdAt};
}

void insert(DatabaseManager &db, const QuestionBriefCacheRow &r)
{
    db.dbQueue().write([&](SqliteConnection &c) {
        c.execute(QStringLiteral("INSERT INTO question_brief_cache (briefId, userId, seatId, schemaVersion, "
                                 "contextType, payloadJSON, sourceRefsJSON, createdAt, expiresAt, cachedAt) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  r.briefId, r.userId, r.seatId, r.schemaVersion, r.contextType, r.payloadJSON, r.sourceRefsJSON,
                  r.createdAt, r.expiresAt, r.cachedAt);
    });
}

} // namespace

TEST(QuestionBriefRowTest, ConvertsAValidRow)
{
    QuestionBriefCacheRow cacheRow = row("b1", "alice", "deck_metrics", kNow, kNow.addDays(7));
    cacheRow.seatId = QStringLiteral("seat-9");
    const QuestionBrief brief = cacheRow.asQuestionBrief();
    EXPECT_EQ(brief.briefId, QStringLiteral("b1"));
    EXPECT_EQ(brief.userId, QStringLiteral("alice"));
    EXPECT_EQ(brief.seatId, QStringLiteral("seat-9"));
    EXPECT_EQ(brief.schemaVersion, 3);
    EXPECT_EQ(brief.contextType, QuestionBriefContextType::deckMetrics);
    EXPECT_EQ(brief.createdAt, kNow);
    EXPECT_EQ(brief.expiresAt, kNow.addDays(7));
    EXPECT_EQ(brief.sourceRefs, (QMap<QString, QString>{{"resume", "doc-1"}}));
    EXPECT_EQ(brief.payload.companyResearch, QStringLiteral("Acme sells anvils."));
    ASSERT_EQ(brief.payload.likelyQuestions.size(), 2);
    EXPECT_EQ(brief.payload.likelyQuestions.at(0).followUp, QStringLiteral("And the budget?"));
    EXPECT_EQ(brief.payload.likelyQuestions.at(1).category, std::nullopt);
    EXPECT_EQ(brief.payload.starStories.at(0).sourceEvidence, QStringLiteral("CV line 3"));
    EXPECT_EQ(brief.payload.questionsToAsk.at(0).whyItLands, QStringLiteral("Shows care"));
}

TEST(QuestionBriefRowTest, RejectsUnreadableRows)
{
    enum class Expect { corruptRow, decodingError, ok };
    struct Case
    {
        const char *name;
        const char *contextType;
        const char *payload; // nullptr: the valid one
        const char *sourceRefs;
        Expect expect;
    };
    const Case cases[] = {
        {"upper-case context type", "resume_JD", nullptr, "{}", Expect::corruptRow},
        {"payload without star_stories", "resume_jd",
         R"({"company_research":"x","likely_questions":[],"questions_to_ask":[]})", "{}", Expect::decodingError},
        {"unknown context checked before the payload", "interview", "not json", "{}", Expect::corruptRow},
        {"payload that is no JSON", "resume_jd", "{", "{}", Expect::decodingError},
        {"required key of the wrong type", "resume_jd",
         R"({"company_research":7,"likely_questions":[],"star_stories":[],"questions_to_ask":[]})", "{}",
         Expect::decodingError},
        {"likely question without its approach", "resume_jd",
         R"({"company_research":"x","likely_questions":[{"question":"q","what_they_want":"w"}],
             "star_stories":[],"questions_to_ask":[]})",
         "{}", Expect::decodingError},
        {"source reference holding a number", "resume_jd", nullptr, R"({"a":1})", Expect::decodingError},
        {"source references that are a list", "resume_jd", nullptr, R"(["a"])", Expect::decodingError},
        {"empty source references", "resume_jd", nullptr, "{}", Expect::ok},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QuestionBriefCacheRow r = row("bad-1", "alice", QString::fromUtf8(c.contextType), kNow, kNow.addDays(1));
        if (c.payload)
            r.payloadJSON = QString::fromUtf8(c.payload);
        r.sourceRefsJSON = QString::fromUtf8(c.sourceRefs);
        switch (c.expect) {
        case Expect::corruptRow:
            try {
                r.asQuestionBrief();
                ADD_FAILURE() << "converted";
            } catch (const QuestionBriefStoreError &error) {
                EXPECT_EQ(error, QuestionBriefStoreError::corruptRow(QStringLiteral("bad-1")));
            }
            break;
        case Expect::decodingError:
            EXPECT_THROW(r.asQuestionBrief(), json::exception);
            break;
        case Expect::ok:
            EXPECT_TRUE(r.asQuestionBrief().sourceRefs.isEmpty());
            break;
        }
    }
}

TEST(QuestionBriefJsonTest, WholeBriefUsesCamelCaseKeysAndReferenceDates)
{
    const QuestionBrief brief = row("b1", "alice", "resume_jd", kNow, kNow.addSecs(90)).asQuestionBrief();
    const json coded = brief;
    EXPECT_FALSE(coded.contains("seatId"));
    EXPECT_EQ(coded.at("contextType"), "resume_jd");
    // Seconds since 2001-01-01 UTC.
    EXPECT_DOUBLE_EQ(coded.at("createdAt").get<double>(), (kNow.toSecsSinceEpoch() - 978307200.0));
    EXPECT_DOUBLE_EQ(coded.at("expiresAt").get<double>(), (kNow.toSecsSinceEpoch() + 90 - 978307200.0));
    EXPECT_TRUE(coded.at("payload").contains("likely_questions"));
    const json likely = coded.at("payload").at("likely_questions").at(1);
    EXPECT_FALSE(likely.contains("follow_up"));
    EXPECT_FALSE(likely.contains("category"));
    EXPECT_EQ(coded.get<QuestionBrief>(), brief);

    QuestionBrief withSeat = brief;
    withSeat.seatId = QStringLiteral("s");
    EXPECT_EQ(json(withSeat).at("seatId"), "s");
    EXPECT_EQ(json(withSeat).get<QuestionBrief>(), withSeat);

    for (const char *key : {"briefId", "userId", "schemaVersion", "contextType", "payload", "sourceRefs", "createdAt",
                            "expiresAt"}) {
        json missing = coded;
        missing.erase(key);
        EXPECT_THROW(missing.get<QuestionBrief>(), json::exception) << key;
    }
}

class QuestionBriefCacheTest : public StorageTest
{
protected:
    void SetUp() override { m_db = std::make_unique<DatabaseManager>(path()); }
    std::unique_ptr<DatabaseManager> m_db;
};

TEST_F(QuestionBriefCacheTest, ReturnsTheNewestUnexpiredBriefOfTheAccountAndContext)
{
    insert(*m_db, row("older", "alice", "resume_jd", kNow.addDays(-3), kNow.addDays(5)));
    insert(*m_db, row("newest-valid", "alice", "resume_jd", kNow.addDays(-2), kNow.addSecs(1)));
    insert(*m_db, row("expired", "alice", "resume_jd", kNow.addDays(-1), kNow.addSecs(-1)));
    insert(*m_db, row("expires-now", "alice", "resume_jd", kNow.addSecs(-10), kNow));
    insert(*m_db, row("other-context", "alice", "deck_metrics", kNow.addSecs(-5), kNow.addDays(5)));
    insert(*m_db, row("other-user", "bob", "resume_jd", kNow.addSecs(-1), kNow.addDays(5)));

    signOut();
    EXPECT_EQ(m_db->latestQuestionBriefCache(QuestionBriefContextType::resumeJD, kNow), std::nullopt);

    signIn(QStringLiteral("alice"));
    QuestionBriefStore store(*m_db);
    const auto brief = store.latestBrief(QuestionBriefContextType::resumeJD, kNow);
    ASSERT_TRUE(brief.has_value());
    EXPECT_EQ(brief->briefId, QStringLiteral("newest-valid"));
    EXPECT_EQ(store.latestBrief(QuestionBriefContextType::deckMetrics, kNow)->briefId,
              QStringLiteral("other-context"));
    // A second later the newest one has expired too, and nothing was deleted.
    EXPECT_EQ(store.latestBrief(QuestionBriefContextType::resumeJD, kNow.addSecs(1))->briefId,
              QStringLiteral("older"));
    EXPECT_EQ(store.latestBrief(QuestionBriefContextType::resumeJD, kNow.addDays(10)), std::nullopt);

    signIn(QStringLiteral("carol"));
    EXPECT_EQ(store.latestBrief(QuestionBriefContextType::resumeJD, kNow), std::nullopt);
}

TEST_F(QuestionBriefCacheTest, UnreadableNewestRowIsReportedNotSkipped)
{
    insert(*m_db, row("fine", "alice", "resume_jd", kNow.addDays(-2), kNow.addDays(5)));
    insert(*m_db, row("broken", "alice", "resume_JD", kNow.addDays(-1), kNow.addDays(5)));
    signIn(QStringLiteral("alice"));
    // The unknown context matches no query for a known one...
    EXPECT_EQ(m_db->latestQuestionBriefCache(QuestionBriefContextType::resumeJD, kNow)->briefId,
              QStringLiteral("fine"));
    // ...while a body that does not decode fails the read.
    m_db->dbQueue().write([](SqliteConnection &c) {
        c.execute(QStringLiteral("UPDATE question_brief_cache SET payloadJSON = '{}' WHERE briefId = 'fine'"));
    });
    EXPECT_THROW(m_db->latestQuestionBriefCache(QuestionBriefContextType::resumeJD, kNow), json::exception);
}

TEST(QuestionBriefQuestionsTest, LikelyQuestionsBecomePredictedQuestions)
{
    const QuestionBrief brief = row("brief-7", "alice", "resume_jd", kNow, kNow.addDays(3)).asQuestionBrief();
    const QList<InterviewQuestion> questions = brief.predictedQuestions();
    ASSERT_EQ(questions.size(), 2);

    EXPECT_EQ(questions.at(0).category(), QStringLiteral("Strategy"));
    EXPECT_EQ(questions.at(0).question(), QStringLiteral("How would you build the program?"));
    EXPECT_EQ(questions.at(0).reasoning(), QStringLiteral("A plan"));
    EXPECT_EQ(questions.at(0).starApproach(), QStringLiteral("Start with risk"));
    EXPECT_EQ(questions.at(0).briefId(), QStringLiteral("brief-7"));
    EXPECT_EQ(questions.at(0).briefExpiresAt(), kNow.addDays(3));

    // No category: "General", and the id is derived from it.
    EXPECT_EQ(questions.at(1).category(), QStringLiteral("General"));
    EXPECT_EQ(questions.at(1).id(), InterviewQuestion::deterministicId(QStringLiteral("brief-7"),
                                                                       QStringLiteral("General"),
                                                                       QStringLiteral("Tell me about an incident.")));
    // The same brief always gives the same ids.
    EXPECT_EQ(brief.predictedQuestions(), questions);

    QuestionBrief emptyCategory = brief;
    emptyCategory.payload.likelyQuestions[0].category = QString();
    EXPECT_EQ(emptyCategory.predictedQuestions().at(0).category(), QString());

    QuestionBrief none = brief;
    none.payload.likelyQuestions.clear();
    EXPECT_TRUE(none.predictedQuestions().isEmpty());
}
