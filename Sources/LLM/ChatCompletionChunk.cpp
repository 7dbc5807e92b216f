#include "ChatCompletionChunk.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace {

QString fromUtf8(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

ChatCompletionChunk::EventLine ChatCompletionChunk::readEventLine(QByteArrayView line)
{
    while (!line.isEmpty() && (line.back() == '\n' || line.back() == '\r'))
        line.chop(1);
    EventLine event;
    if (!line.startsWith("data: "))
        return event;
    const QByteArrayView payload = line.sliced(6);
    if (payload == "[DONE]") {
        event.kind = EventLine::Kind::done;
        return event;
    }
    if (auto text = deltaContent(payload); text && !text->isEmpty()) {
        event.kind = EventLine::Kind::text;
        event.text = std::move(*text);
    }
    return event;
}

std::optional<QString> ChatCompletionChunk::deltaContent(QByteArrayView payload)
{
    const auto json = nlohmann::json::parse(payload.begin(), payload.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    const auto choices = json.find("choices");
    if (choices == json.end() || !choices->is_array())
        return std::nullopt;
    // Every choice must carry its delta, or the chunk does not decode.
    for (const auto &choice : *choices) {
        if (!choice.is_object())
            return std::nullopt;
        const auto delta = choice.find("delta");
        if (delta == choice.end() || !delta->is_object())
            return std::nullopt;
        const auto content = delta->find("content");
        if (content != delta->end() && !content->is_null() && !content->is_string())
            return std::nullopt;
    }
    if (choices->empty())
        return std::nullopt;
    const auto &delta = choices->front().at("delta");
    const auto content = delta.find("content");
    if (content == delta.end() || content->is_null())
        return std::nullopt;
    return fromUtf8(content->get_ref<const std::string &>());
}

std::optional<QString> ChatCompletionChunk::responseContent(const QByteArray &body)
{
    const auto json = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        throw std::invalid_argument("reply is not a JSON object");
    const auto choices = json.find("choices");
    if (choices == json.end() || !choices->is_array())
        throw std::invalid_argument("reply has no choices");
    for (const auto &choice : *choices) {
        if (!choice.is_object() || !choice.contains("message") || !choice["message"].is_object()
            || !choice["message"].contains("content") || !choice["message"]["content"].is_string())
            throw std::invalid_argument("choice has no message content");
    }
    if (choices->empty())
        return std::nullopt;
    return fromUtf8(choices->front()["message"]["content"].get<std::string>());
}
