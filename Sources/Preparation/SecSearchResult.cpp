#include "SecSearchResult.h"

#include <nlohmann/json.hpp>

std::optional<qint64> SecSearchResult::filingCount(bool isHttp, int status, const QByteArray &body)
{
    if (!isHttp || status != 200)
        return std::nullopt;
    const nlohmann::json document = nlohmann::json::parse(body.constData(), body.constData() + body.size(), nullptr,
                                                          /*allow_exceptions=*/false);
    if (!document.is_object())
        return std::nullopt;
    const auto hits = document.find("hits");
    if (hits == document.end() || !hits->is_object())
        return std::nullopt;
    const auto total = hits->find("total");
    if (total == hits->end() || !total->is_object())
        return std::nullopt;
    const auto value = total->find("value");
    if (value == total->end() || !value->is_number_integer())
        return std::nullopt;
    // Unsigned values beyond the signed range are not a count anyone sends.
    if (value->is_number_unsigned() && value->get<std::uint64_t>() > std::uint64_t(INT64_MAX))
        return std::nullopt;
    const qint64 count = value->get<qint64>();
    if (count <= 0)
        return std::nullopt;
    return count;
}
