#pragma once

class QWindow;

// Keeps a window out of other programs' screen sharing and recording, where
// the display server offers a way to. Callers exclude every window they show;
// a backend that cannot do it says so, and no text may then promise it.
class CaptureExclusion
{
public:
    virtual ~CaptureExclusion() = default;

    virtual bool isSupported() const = 0;
    // Excludes the window from capture; does nothing when unsupported.
    virtual void exclude(QWindow *window) = 0;
};
