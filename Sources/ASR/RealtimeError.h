#pragma once

#include "UserFacingError.h"

// Failures of the realtime speech-to-text client.
class RealtimeError : public UserFacingError
{
public:
    enum class Case { ConnectionFailed, SessionError, NotConnected, InvalidResponse };

    static RealtimeError connectionFailed(const QString &reason) { return {Case::ConnectionFailed, reason}; }
    static RealtimeError sessionError(const QString &reason) { return {Case::SessionError, reason}; }
    static RealtimeError notConnected() { return {Case::NotConnected, {}}; }
    static RealtimeError invalidResponse() { return {Case::InvalidResponse, {}}; }

    Case errorCase() const { return m_case; }
    QString reason() const { return m_reason; }

    QString description() const override;

private:
    RealtimeError(Case errorCase, const QString &reason) : m_case(errorCase), m_reason(reason) {}

    Case m_case;
    QString m_reason;
};
