#pragma once

// Software updates as the shell uses them: started at launch (never in a
// "--test" run) and asked for a user-initiated check when a scheduled update
// that was put off during a call can be shown.
class Updater
{
public:
    virtual ~Updater() = default;

    virtual void start() = 0;
    // The check the user asked for: it always answers.
    virtual void checkForUpdates() = 0;
    // The check after a deferral: it shows a release it finds, nothing otherwise.
    virtual void checkForDeferredUpdate() { checkForUpdates(); }
};
