#include "JsonDecoding.h"

#include "QStringJson.h"

#include <cmath>
#include <limits>

using nlohmann::json;

QString JsonDecoding::requiredString(const json &object, const char *key)
{
    return object.at(key).get<QString>();
}

std::optional<QString> JsonDecoding::optionalString(const json &object, const char *key)
{
    if (isAbsent(object, key))
        return std::nullopt;
    return object.at(key).get<QString>();
}

int JsonDecoding::integer(const json &value)
{
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            const auto v = value.get<json::number_unsigned_t>();
            if (v <= json::number_unsigned_t(std::numeric_limits<int>::max()))
                return int(v);
        } else {
            const auto v = value.get<json::number_integer_t>();
            if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
                return int(v);
        }
        throw json::type_error::create(302, "number does not fit an integer", &value);
    }
    if (value.is_number_float()) {
        const double v = value.get<double>();
        if (std::isfinite(v) && std::trunc(v) == v && v >= std::numeric_limits<int>::min()
            && v <= std::numeric_limits<int>::max())
            return int(v);
        throw json::type_error::create(302, "number is not a whole number", &value);
    }
    throw json::type_error::create(302, std::string("type must be number, but is ") + value.type_name(), &value);
}

bool JsonDecoding::boolean(const json &value)
{
    if (!value.is_boolean())
        throw json::type_error::create(302, std::string("type must be boolean, but is ") + value.type_name(), &value);
    return value.get<bool>();
}

double JsonDecoding::number(const json &value)
{
    if (!value.is_number())
        throw json::type_error::create(302, std::string("type must be number, but is ") + value.type_name(), &value);
    return value.get<double>();
}

bool JsonDecoding::isAbsent(const json &object, const char *key)
{
    if (!object.is_object())
        throw json::type_error::create(302, std::string("type must be object, but is ") + object.type_name(), &object);
    const auto it = object.find(key);
    return it == object.end() || it->is_null();
}

void JsonDecoding::requireArray(const json &value)
{
    if (!value.is_array())
        throw json::type_error::create(302, std::string("type must be array, but is ") + value.type_name(), &value);
}
