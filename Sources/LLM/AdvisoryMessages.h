#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// The message list of one chat request: the system prompt, then the user
// prompt, with the screenshot as a second content part for the vision model.
class AdvisoryMessages
{
public:
    // [{"role": "system", ...}, {"role": "user", ...}]; an absent or empty
    // screenshot leaves the user content a plain string.
    static nlohmann::json build(const QString &system, const QString &user,
                                const std::optional<QString> &imageBase64);
};
