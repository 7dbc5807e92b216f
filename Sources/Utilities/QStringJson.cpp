#include "QStringJson.h"

namespace nlohmann {

void adl_serializer<QString>::to_json(json &j, const QString &value)
{
    j = value.toStdString();
}

void adl_serializer<QString>::from_json(const json &j, QString &value)
{
    // get_ref refuses anything but a string (numbers and null included).
    value = QString::fromStdString(j.get_ref<const std::string &>());
}

void adl_serializer<QList<QString>>::to_json(json &j, const QList<QString> &value)
{
    j = json::array();
    for (const QString &item : value)
        j.push_back(item.toStdString());
}

void adl_serializer<QList<QString>>::from_json(const json &j, QList<QString> &value)
{
    if (!j.is_array())
        throw json::type_error::create(302, std::string("type must be array, but is ") + j.type_name(), &j);
    QList<QString> result;
    result.reserve(qsizetype(j.size()));
    for (const json &item : j)
        result.append(item.get<QString>());
    value = std::move(result);
}

} // namespace nlohmann
