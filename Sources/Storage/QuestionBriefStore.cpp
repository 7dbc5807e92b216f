#include "QuestionBriefStore.h"

#include "DatabaseManager.h"

QuestionBriefStore::QuestionBriefStore(DatabaseManager &db)
    : m_db(db)
{
}

std::optional<QuestionBrief> QuestionBriefStore::latestBrief(QuestionBriefContextType contextType, const QDateTime &now)
{
    return m_db.latestQuestionBriefCache(contextType, now);
}
