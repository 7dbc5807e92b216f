#include "InterviewQuestion.h"

#include "JsonDecoding.h"
#include "QStringJson.h"
#include "ReferenceDate.h"

#include <QCryptographicHash>

InterviewQuestion::InterviewQuestion()
    : InterviewQuestion(QString(), QString(), QString(), QString())
{
}

InterviewQuestion::InterviewQuestion(QString category, QString question, QString reasoning, QString starApproach,
                                     std::optional<QString> briefId, std::optional<QDateTime> briefExpiresAt)
    : m_id(deterministicId(briefId, category, question))
    , m_category(std::move(category))
    , m_question(std::move(question))
    , m_reasoning(std::move(reasoning))
    , m_starApproach(std::move(starApproach))
    , m_briefId(std::move(briefId))
    , m_briefExpiresAt(std::move(briefExpiresAt))
{
}

QUuid InterviewQuestion::deterministicId(const std::optional<QString> &briefId, const QString &category,
                                         const QString &question)
{
    const QChar unitSeparator(0x1F);
    const QString name = briefId.value_or(QString()) + unitSeparator + category + unitSeparator + question;
    QByteArray bytes = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).left(16);
    bytes[6] = char(0x50 | (quint8(bytes[6]) & 0x0F));
    bytes[8] = char(0x80 | (quint8(bytes[8]) & 0x3F));
    return QUuid::fromRfc4122(bytes);
}

void to_json(nlohmann::json &j, const InterviewQuestion &question)
{
    j = nlohmann::json{
        {"category", question.category()},
        {"question", question.question()},
        {"reasoning", question.reasoning()},
        {"starApproach", question.starApproach()},
    };
    if (question.briefId())
        j["briefId"] = *question.briefId();
    if (question.briefExpiresAt())
        j["briefExpiresAt"] = ReferenceDate::secondsSinceReferenceDate(*question.briefExpiresAt());
}

void from_json(const nlohmann::json &j, InterviewQuestion &question)
{
    std::optional<QDateTime> expiresAt;
    if (!JsonDecoding::isAbsent(j, "briefExpiresAt")) {
        const nlohmann::json &value = j.at("briefExpiresAt");
        expiresAt = ReferenceDate::fromSecondsSinceReferenceDate(JsonDecoding::number(value));
        if (!expiresAt)
            throw nlohmann::json::type_error::create(302, "'briefExpiresAt' is out of range", &value);
    }
    question = InterviewQuestion(JsonDecoding::requiredString(j, "category"), JsonDecoding::requiredString(j, "question"),
                                 JsonDecoding::requiredString(j, "reasoning"),
                                 JsonDecoding::requiredString(j, "starApproach"),
                                 JsonDecoding::optionalString(j, "briefId"), expiresAt);
}
