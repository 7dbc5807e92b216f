#pragma once

#include "UserFacingError.h"

#include <QString>

// An error of a call to the maker's backend.
class KelvrinAPIError : public UserFacingError
{
public:
    enum class Kind {
        Server,       // a status outside 200-299 other than 401 and 429
        Transport,    // no usable HTTP reply
        Decoding,     // the reply body could not be read
        Unauthorized, // HTTP 401: the credential was refused
        RateLimited,  // HTTP 429
    };

    static KelvrinAPIError server(int status, QString message) { return {Kind::Server, status, std::move(message)}; }
    static KelvrinAPIError transport(QString reason) { return {Kind::Transport, 0, std::move(reason)}; }
    static KelvrinAPIError decoding(QString detail) { return {Kind::Decoding, 0, std::move(detail)}; }
    static KelvrinAPIError unauthorized() { return {Kind::Unauthorized, 0, {}}; }
    static KelvrinAPIError rateLimited() { return {Kind::RateLimited, 0, {}}; }

    Kind kind() const { return m_kind; }
    // The HTTP status of a server error; 0 otherwise.
    int status() const { return m_status; }
    // The server's body text, the transport reason or the decoding detail.
    const QString &message() const { return m_message; }

    QString description() const override;

    bool operator==(const KelvrinAPIError &other) const
    {
        return m_kind == other.m_kind && m_status == other.m_status && m_message == other.m_message;
    }

private:
    KelvrinAPIError(Kind kind, int status, QString message)
        : m_kind(kind)
        , m_status(status)
        , m_message(std::move(message))
    {
    }

    Kind m_kind;
    int m_status;
    QString m_message;
};
