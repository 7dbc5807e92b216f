#pragma once

#include "UserFacingError.h"

#include <QString>

// A failed file-upload transcription.
class TranscriptionError : public UserFacingError
{
public:
    enum class Kind {
        ApiError,        // the service answered with a status other than 200
        InvalidResponse, // no usable HTTP reply (a cut-off or oversized one)
        NoAudioData,
        Transport,       // no reply: connection refused, time-out...
        Decoding,        // a 200 reply whose body is not the expected JSON
        Cancelled,
    };

    static TranscriptionError apiError(int statusCode, QString message)
    {
        return {Kind::ApiError, statusCode, std::move(message)};
    }
    static TranscriptionError invalidResponse() { return {Kind::InvalidResponse, 0, {}}; }
    static TranscriptionError noAudioData() { return {Kind::NoAudioData, 0, {}}; }
    static TranscriptionError transport(QString reason) { return {Kind::Transport, 0, std::move(reason)}; }
    static TranscriptionError decoding(QString detail) { return {Kind::Decoding, 0, std::move(detail)}; }
    static TranscriptionError cancelled() { return {Kind::Cancelled, 0, {}}; }

    Kind kind() const { return m_kind; }
    int statusCode() const { return m_statusCode; }
    const QString &message() const { return m_message; }

    QString description() const override;
    std::optional<QString> recoverySuggestion() const override;

private:
    TranscriptionError(Kind kind, int statusCode, QString message)
        : m_kind(kind), m_statusCode(statusCode), m_message(std::move(message))
    {
    }

    Kind m_kind;
    int m_statusCode;
    QString m_message;
};
