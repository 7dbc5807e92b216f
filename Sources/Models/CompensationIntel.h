#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

// What a job description reveals about pay.
struct CompensationIntel
{
    std::optional<QString> salaryRange;
    bool equityMentioned = false;
    std::optional<QString> bonusStructure;
    QString negotiationContext;

    bool operator==(const CompensationIntel &) const = default;
};

// JSON: "salaryRange" and "bonusStructure" may be absent or null and are left
// out when absent; "equityMentioned" (a boolean) and "negotiationContext" are
// required and always written.
void to_json(nlohmann::json &j, const CompensationIntel &intel);
void from_json(const nlohmann::json &j, CompensationIntel &intel);
