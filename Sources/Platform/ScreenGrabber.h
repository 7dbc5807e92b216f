#pragma once

#include <QCoroTask>
#include <QImage>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWindow;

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
        // The app's windows were off the screen for the picture: there is
        // nothing of ours on it to paint over.
        bool ownWindowsHidden = false;
    };

    // Says, once a picture is taken, whether a window hidden for it must stay
    // hidden: the panic hide came meanwhile, or the app meant to hide that
    // very window (the overlay's hot key) while it was off the screen.
    using KeepHiddenCheck = std::function<bool(const QWindow *window)>;

    virtual ~ScreenGrabber();
    // A picture taken at once, where the desktop allows that (X11).
    virtual Result grabMainDisplay() = 0;
    // A picture as the desktop gives it, which may take a while (a portal
    // that asks the user). Taking it at once by default.
    virtual QCoro::Task<Result> grab();
    // Whether a grab can succeed in this session, answered without taking a
    // picture or asking the user. A grabber that makes its own pictures can.
    virtual bool canCapture() const { return true; }
    // Told when canCapture() changed its answer on its own, as a grabber that
    // asks the desktop in the background learns it. One listener at a time.
    void setCaptureChangedHandler(std::function<void()> handler);

    // The desktop's grabber: the X11 root window through Qt's screen in an X
    // session; in a Wayland session, where a program may not read the screen
    // without the desktop's consent, the desktop's screenshot portal.
    static std::shared_ptr<ScreenGrabber> system(KeepHiddenCheck keepHidden = {});

protected:
    void notifyCaptureChanged() const;

private:
    std::function<void()> m_captureChanged;
};
