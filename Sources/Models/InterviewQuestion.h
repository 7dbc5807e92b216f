#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <optional>

// A predicted interview question. Its id is derived from its brief id,
// category and question text, so the same question keeps its id wherever and
// however often it is loaded; the fields are read-only so the id never goes
// stale.
class InterviewQuestion
{
public:
    // An empty question, with the id of its empty texts.
    InterviewQuestion();
    InterviewQuestion(QString category, QString question, QString reasoning, QString starApproach,
                      std::optional<QString> briefId = std::nullopt,
                      std::optional<QDateTime> briefExpiresAt = std::nullopt);

    // Name-based id: SHA-256 of the UTF-8 text briefId (empty when absent),
    // U+001F, category, U+001F, question; its first 16 bytes with the version
    // nibble set to 5 and the RFC 4122 variant bits. No trimming or case folding.
    static QUuid deterministicId(const std::optional<QString> &briefId, const QString &category,
                                 const QString &question);

    QUuid id() const { return m_id; }
    QString category() const { return m_category; }
    QString question() const { return m_question; }
    QString reasoning() const { return m_reasoning; }
    QString starApproach() const { return m_starApproach; }
    // Set only on questions that come from a cached question brief.
    std::optional<QString> briefId() const { return m_briefId; }
    std::optional<QDateTime> briefExpiresAt() const { return m_briefExpiresAt; }

    bool operator==(const InterviewQuestion &) const = default;

private:
    QUuid m_id;
    QString m_category;
    QString m_question;
    QString m_reasoning;
    QString m_starApproach;
    std::optional<QString> m_briefId;
    std::optional<QDateTime> m_briefExpiresAt;
};

// JSON: "category", "question", "reasoning" and "starApproach" are required;
// "briefId" and "briefExpiresAt" may be absent or null and are left out when
// absent. The date is a number of seconds since 2001-01-01 UTC. The id is never
// written; decoding derives it.
void to_json(nlohmann::json &j, const InterviewQuestion &question);
void from_json(const nlohmann::json &j, InterviewQuestion &question);
