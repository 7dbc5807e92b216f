#pragma once

#include <functional>
#include <memory>

class AudioBackend;
class ScreenGrabber;

// What the first-run window checks before capture can work. The desktop asks
// nothing of the user here: each answer is read from the session as it is, and
// no check records, takes a picture or opens a dialog.
class PermissionProbe
{
public:
    virtual ~PermissionProbe();

    // The audio server offers an input that is not an output's monitor.
    virtual bool microphoneAvailable() = 0;
    // The screenshot backend can take a picture of the screen in this session.
    virtual bool screenCaptureAvailable() = 0;
    // Told when an answer changed without being asked (a check that runs in
    // the background came back), so it can be read again at once. One
    // listener at a time; by default no answer changes on its own.
    virtual void setChangeHandler(std::function<void()> handler);

    // Asks the given audio server and screenshot backend.
    static std::unique_ptr<PermissionProbe> system(std::shared_ptr<AudioBackend> audio,
                                                   std::shared_ptr<ScreenGrabber> screen);
};
