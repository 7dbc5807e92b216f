#pragma once

#include "UserFacingError.h"

// A frame could not be written to the realtime WebSocket.
class RealtimeSocketError : public UserFacingError
{
public:
    explicit RealtimeSocketError(const QString &reason) : m_reason(reason) {}

    QString description() const override;

private:
    QString m_reason;
};
