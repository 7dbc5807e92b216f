#include "AdvisoryMessages.h"

nlohmann::json AdvisoryMessages::build(const QString &system, const QString &user,
                                       const std::optional<QString> &imageBase64)
{
    nlohmann::json userContent;
    if (imageBase64 && !imageBase64->isEmpty()) {
        userContent = nlohmann::json::array({
            {{"type", "text"}, {"text", user.toStdString()}},
            {{"type", "image_url"},
             {"image_url", {{"url", "data:image/jpeg;base64," + imageBase64->toStdString()}}}},
        });
    } else {
        userContent = user.toStdString();
    }
    return nlohmann::json::array({
        {{"role", "system"}, {"content", system.toStdString()}},
        {{"role", "user"}, {"content", std::move(userContent)}},
    });
}
