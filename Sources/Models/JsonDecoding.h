#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// Strict readers for decoding stored and received JSON: a required key that is
// missing or of the wrong type throws, an optional key may be absent or null.
class JsonDecoding
{
public:
    JsonDecoding() = delete;

    // Throws nlohmann::json::out_of_range when the key is missing and
    // nlohmann::json::type_error when the value is not a string (null included).
    static QString requiredString(const nlohmann::json &object, const char *key);
    // None when the key is absent or null; throws when it holds another type.
    static std::optional<QString> optionalString(const nlohmann::json &object, const char *key);
    // A whole number: integer JSON numbers, or floating-point ones without a
    // fraction. Booleans, strings and fractions throw type_error.
    static int integer(const nlohmann::json &value);
    // Throws type_error unless the value is true or false.
    static bool boolean(const nlohmann::json &value);
    // Throws type_error unless the value is a number.
    static double number(const nlohmann::json &value);
    // True when the key is absent or null.
    static bool isAbsent(const nlohmann::json &object, const char *key);
    // Throws type_error unless the value is an array.
    static void requireArray(const nlohmann::json &value);

    // The array under a required key, each element decoded as T.
    template<typename T>
    static QList<T> requiredList(const nlohmann::json &object, const char *key)
    {
        const nlohmann::json &value = object.at(key);
        requireArray(value);
        QList<T> result;
        result.reserve(qsizetype(value.size()));
        for (const nlohmann::json &element : value)
            result.append(element.get<T>());
        return result;
    }
};
