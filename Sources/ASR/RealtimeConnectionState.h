#pragma once

#include <QString>

// Connection state of one realtime speech-to-text session.
class RealtimeConnectionState
{
public:
    enum class Kind { Error, Disconnected, Connecting, Connected };

    RealtimeConnectionState() = default;

    static RealtimeConnectionState error(const QString &message) { return {Kind::Error, message}; }
    static RealtimeConnectionState disconnected() { return {Kind::Disconnected, {}}; }
    static RealtimeConnectionState connecting() { return {Kind::Connecting, {}}; }
    static RealtimeConnectionState connected() { return {Kind::Connected, {}}; }

    Kind kind() const { return m_kind; }
    // The reason of an error state; empty otherwise.
    QString message() const { return m_message; }

    bool isError() const { return m_kind == Kind::Error; }
    bool isDisconnected() const { return m_kind == Kind::Disconnected; }
    bool isConnecting() const { return m_kind == Kind::Connecting; }
    bool isConnected() const { return m_kind == Kind::Connected; }

    // For log lines: "connected", "error(reason)" and so on.
    QString description() const;

    bool operator==(const RealtimeConnectionState &other) const = default;

private:
    RealtimeConnectionState(Kind kind, const QString &message) : m_kind(kind), m_message(message) {}

    Kind m_kind = Kind::Disconnected;
    QString m_message;
};
