#pragma once

#include "CaptureExclusion.h"

// X11 and the Wayland desktops offer no per-window exclusion from screen
// sharing: this backend says so and counts the requests it could not honour.
class UnsupportedCaptureExclusion : public CaptureExclusion
{
public:
    bool isSupported() const override { return false; }
    void exclude(QWindow *window) override;

    int requestCount() const { return m_requestCount; }

private:
    int m_requestCount = 0;
};
