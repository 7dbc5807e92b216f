#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>

// Strict reading of JSON objects for the typed replies: a required key that is
// missing or of another JSON type throws nlohmann::json::exception, whose text
// says which key was wrong (never its value).
class JsonFields
{
public:
    JsonFields() = delete;

    static const nlohmann::json &required(const nlohmann::json &object, const char *key);
    static QString string(const nlohmann::json &object, const char *key);
    static std::int64_t integer(const nlohmann::json &object, const char *key, std::int64_t min, std::int64_t max);
    static int int32(const nlohmann::json &object, const char *key);
    static bool boolean(const nlohmann::json &object, const char *key);
    static QStringList stringArray(const nlohmann::json &object, const char *key);
    static nlohmann::json toArray(const QStringList &list);

    // A string member, or the empty text when it is missing or not a string.
    static QString optionalString(const nlohmann::json &object, const char *key);
};
