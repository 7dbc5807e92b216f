#pragma once

// Software updates as the shell uses them: started at launch (never in a
// "--test" run) and asked for a user-initiated check when a scheduled update
// that was put off during a call can be shown.
class Updater
{
public:
    virtual ~Updater() = default;

    virtual void start() = 0;
    virtual void checkForUpdates() = 0;
};
