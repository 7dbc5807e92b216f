#include "UnsupportedCaptureExclusion.h"

void UnsupportedCaptureExclusion::exclude(QWindow *window)
{
    if (window)
        ++m_requestCount;
}
