#include "RealtimeSocketError.h"

QString RealtimeSocketError::description() const
{
    return m_reason;
}
