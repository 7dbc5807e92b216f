#pragma once

#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

// A salary-research site: display name, address and one line on what it
// offers. The id is not coded: every created or decoded link gets a new one.
struct ResearchLink
{
    ResearchLink();
    ResearchLink(QString platform, QString url, QString description);

    QUuid id;
    QString platform;
    QString url;
    QString description;

    bool operator==(const ResearchLink &) const = default;
};

// JSON: "platform", "url" and "description", all required and always written.
void to_json(nlohmann::json &j, const ResearchLink &link);
void from_json(const nlohmann::json &j, ResearchLink &link);
