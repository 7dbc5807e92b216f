#pragma once

#include "QuestionBriefContextType.h"
#include "QuestionBriefPayload.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

class InterviewQuestion;

// A prepared interview brief for one account, read from the brief cache.
// Coded whole with camelCase keys (its body keeps its snake_case ones), dates
// as seconds since 2001-01-01 UTC; every key but "seatId" is required.
struct QuestionBrief
{
    QString briefId;
    QString userId;
    std::optional<QString> seatId;
    int schemaVersion = 0;
    QuestionBriefContextType contextType = QuestionBriefContextType::resumeJD;
    QuestionBriefPayload payload;
    // Carried as it is; nothing here interprets it.
    QMap<QString, QString> sourceRefs;
    QDateTime createdAt;
    QDateTime expiresAt;

    bool operator==(const QuestionBrief &) const = default;

    // The likely questions as predicted interview questions, in order, with
    // ids derived from the brief, so the same brief always gives the same ids.
    QList<InterviewQuestion> predictedQuestions() const;

    // The source references as a JSON object of strings, and back; reading
    // throws nlohmann::json::type_error for anything else.
    static nlohmann::json sourceRefsToJson(const QMap<QString, QString> &refs);
    static QMap<QString, QString> sourceRefsFromJson(const nlohmann::json &j);
};

void to_json(nlohmann::json &j, const QuestionBrief &brief);
void from_json(const nlohmann::json &j, QuestionBrief &brief);
