#pragma once

#include <QByteArray>

#include <optional>

// The filing count of an SEC full-text search answer: "hits" → "total" →
// "value", an integer greater than 0, in a 200 answer. Anything else counts
// as no result.
class SecSearchResult
{
public:
    SecSearchResult() = delete;

    static std::optional<qint64> filingCount(bool isHttp, int status, const QByteArray &body);
};
