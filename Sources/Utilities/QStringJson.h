#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

// Lets nlohmann-json code QString values as JSON strings (UTF-8), so model
// types can keep Qt strings and still use to_json/from_json.
// QStringList is QList<QString> and is coded as an array of strings.
namespace nlohmann {

template<>
struct adl_serializer<QString>
{
    static void to_json(json &j, const QString &value);
    // Throws nlohmann::json::type_error when the value is not a string.
    static void from_json(const json &j, QString &value);
};

template<>
struct adl_serializer<QList<QString>>
{
    static void to_json(json &j, const QList<QString> &value);
    // Throws nlohmann::json::type_error when the value is not an array of strings.
    static void from_json(const json &j, QList<QString> &value);
};

} // namespace nlohmann
