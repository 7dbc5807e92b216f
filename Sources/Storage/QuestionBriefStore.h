#pragma once

#include "QuestionBrief.h"

#include <QDateTime>

#include <optional>

class DatabaseManager;

// The coaching engine's way to the brief cache.
class QuestionBriefStore
{
public:
    explicit QuestionBriefStore(DatabaseManager &db);

    // The newest unexpired brief of the signed-in account for the context at
    // `now`, or none. Errors of the store and of decoding pass through.
    std::optional<QuestionBrief> latestBrief(QuestionBriefContextType contextType, const QDateTime &now);

private:
    DatabaseManager &m_db;
};
