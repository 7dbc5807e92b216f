#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <QList>

// One achievement of the coaching profile; the backend numbers it, the app
// carries the number without reading meaning into it.
struct CoachingProfileAchievement
{
    int experienceIndex = 0;
    QString text;

    bool operator==(const CoachingProfileAchievement &) const = default;
};

// The user's coaching profile. Its content never enters a prompt or a log.
struct CoachingProfilePayload
{
    QString summary;
    QStringList skills;
    QStringList targetRoles;
    QList<CoachingProfileAchievement> achievements;

    bool operator==(const CoachingProfilePayload &) const = default;
};

// JSON with the backend's keys. Reading is strict: every key is required and
// must have its JSON type, or nlohmann::json::exception is thrown.
void to_json(nlohmann::json &json, const CoachingProfileAchievement &value);
void from_json(const nlohmann::json &json, CoachingProfileAchievement &value);
void to_json(nlohmann::json &json, const CoachingProfilePayload &value);
void from_json(const nlohmann::json &json, CoachingProfilePayload &value);
