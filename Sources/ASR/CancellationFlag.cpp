#include "CancellationFlag.h"

void CancellationFlag::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    Q_EMIT cancelled();
}
