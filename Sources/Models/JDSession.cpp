#include "JDSession.h"

#include <nlohmann/json.hpp>

std::optional<JDAnalysis> JDSession::analysis() const
{
    if (!analysisJSON)
        return std::nullopt;
    try {
        return nlohmann::json::parse(analysisJSON->toStdString()).get<JDAnalysis>();
    } catch (const nlohmann::json::exception &) {
        // A session whose analysis cannot be read is still a saved session.
        return std::nullopt;
    }
}
