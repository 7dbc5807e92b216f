#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

// Takes one picture of the main display. The desktop's way of doing that is
// behind this interface so the coaching engine stays free of it and tests can
// give pictures of their own.
class ScreenGrabber
{
public:
    struct Result
    {
        // The picture, when one was taken.
        std::optional<QImage> image;
        // The display's area in desktop coordinates (to place windows on the picture).
        QRect screenGeometry;
        // No display at all (no GUI application, no screen).
        bool noDisplay = false;
        // Why no picture was taken, in words for the user.
        std::optional<QString> error;
    };

    virtual ~ScreenGrabber();
    virtual Result grabMainDisplay() = 0;
    // Whether a grab can succeed in this session, answered without taking a
    // picture or asking the user. A grabber that makes its own pictures can.
    virtual bool canCapture() const { return true; }

    // The X11 grab through Qt's screen (fails on Wayland, where a program may
    // not read the screen without the desktop's consent).
    static std::shared_ptr<ScreenGrabber> system();
};
