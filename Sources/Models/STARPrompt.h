#pragma once

#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

// A situation from a job description with a question that asks for a STAR
// story about it. The id is not coded: every created or decoded prompt gets a
// new random one.
struct STARPrompt
{
    STARPrompt();
    STARPrompt(QString situation, QString question);

    QUuid id;
    QString situation;
    QString question;

    bool operator==(const STARPrompt &) const = default;
};

// JSON: "situation" and "question", both required.
void to_json(nlohmann::json &j, const STARPrompt &prompt);
void from_json(const nlohmann::json &j, STARPrompt &prompt);
