#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// The wire types of the chat endpoint: one event of a streamed reply
// ("choices"[0]."delta"."content") and the whole reply of a plain request
// ("choices"[0]."message"."content"). Other keys are ignored.
class ChatCompletionChunk
{
public:
    // What one line of a server-sent-event body means to the client.
    struct EventLine
    {
        enum class Kind {
            ignored, // not a "data: " line, an undecodable payload, or no text
            done,    // "data: [DONE]": the reply is complete
            text,    // a non-empty delta
        };
        Kind kind = Kind::ignored;
        QString text;
    };

    // Reads one line (with or without its line break).
    static EventLine readEventLine(QByteArrayView line);
    // The first choice's delta content of a chunk payload; none when the
    // payload does not decode, has no choice or no content.
    static std::optional<QString> deltaContent(QByteArrayView payload);

    // A non-streamed reply. Throws std::invalid_argument when it does not
    // decode; an empty choice list gives none.
    static std::optional<QString> responseContent(const QByteArray &body);
};
