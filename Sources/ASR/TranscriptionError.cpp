#include "TranscriptionError.h"

QString TranscriptionError::description() const
{
    switch (m_kind) {
    case Kind::ApiError:
        return QStringLiteral("API error (%1): %2").arg(m_statusCode).arg(m_message);
    case Kind::InvalidResponse:
        return QStringLiteral("Invalid response from transcription service");
    case Kind::NoAudioData:
        return QStringLiteral("No audio data available for transcription");
    case Kind::Transport:
        return m_message;
    case Kind::Decoding:
        return QStringLiteral("The transcription service's reply could not be read: ") + m_message;
    case Kind::Cancelled:
        return QStringLiteral("The transcription upload was cancelled.");
    }
    return {};
}

std::optional<QString> TranscriptionError::recoverySuggestion() const
{
    switch (m_kind) {
    case Kind::ApiError:
        if (m_statusCode == 401)
            return QStringLiteral("Check your OpenAI API key in Settings.");
        if (m_statusCode == 429)
            return QStringLiteral("Rate limit exceeded. Wait a moment and try again.");
        if (m_statusCode >= 500 && m_statusCode <= 599)
            return QStringLiteral("The OpenAI service is experiencing issues. Wait a moment and retry.");
        return QStringLiteral("An API error occurred. Verify your API key and network connection.");
    case Kind::InvalidResponse:
        return QStringLiteral("The server returned an unexpected response. Try again in a few seconds.");
    case Kind::NoAudioData:
        return QStringLiteral("Ensure your microphone is connected and capturing audio before transcribing.");
    case Kind::Transport:
    case Kind::Decoding:
    case Kind::Cancelled:
        return std::nullopt;
    }
    return std::nullopt;
}
