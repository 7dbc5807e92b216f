#include "JsonFields.h"

#include <limits>

using nlohmann::json;

const json &JsonFields::required(const json &object, const char *key)
{
    if (!object.is_object())
        throw json::type_error::create(302, std::string("expected an object holding '") + key + "'", &object);
    const auto it = object.find(key);
    if (it == object.end())
        throw json::out_of_range::create(403, std::string("key '") + key + "' not found", &object);
    return *it;
}

QString JsonFields::string(const json &object, const char *key)
{
    const json &value = required(object, key);
    if (!value.is_string())
        throw json::type_error::create(302, std::string("'") + key + "' is not a string", &value);
    return QString::fromStdString(value.get<std::string>());
}

std::int64_t JsonFields::integer(const json &object, const char *key, std::int64_t min, std::int64_t max)
{
    const json &value = required(object, key);
    if (!value.is_number_integer())
        throw json::type_error::create(302, std::string("'") + key + "' is not an integer", &value);
    const bool tooLarge = value.is_number_unsigned()
        && value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const auto number = tooLarge ? std::int64_t{0} : value.get<std::int64_t>();
    if (tooLarge || number < min || number > max)
        throw json::out_of_range::create(406, std::string("'") + key + "' is out of range", &value);
    return number;
}

int JsonFields::int32(const json &object, const char *key)
{
    return static_cast<int>(integer(object, key, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

bool JsonFields::boolean(const json &object, const char *key)
{
    const json &value = required(object, key);
    if (!value.is_boolean())
        throw json::type_error::create(302, std::string("'") + key + "' is not a boolean", &value);
    return value.get<bool>();
}

QStringList JsonFields::stringArray(const json &object, const char *key)
{
    const json &value = required(object, key);
    if (!value.is_array())
        throw json::type_error::create(302, std::string("'") + key + "' is not an array", &value);
    QStringList list;
    for (const json &item : value) {
        if (!item.is_string())
            throw json::type_error::create(302, std::string("'") + key + "' holds a non-string", &item);
        list.append(QString::fromStdString(item.get<std::string>()));
    }
    return list;
}

json JsonFields::toArray(const QStringList &list)
{
    json array = json::array();
    for (const QString &item : list)
        array.push_back(item.toStdString());
    return array;
}

QString JsonFields::optionalString(const json &object, const char *key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}
