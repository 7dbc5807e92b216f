#pragma once

#include "Updater.h"

// Looks for nothing; counts the checks it was asked for.
class NullUpdater : public Updater
{
public:
    void start() override { m_started = true; }
    void checkForUpdates() override { ++m_checks; }

    bool isStarted() const { return m_started; }
    int checkCount() const { return m_checks; }

private:
    bool m_started = false;
    int m_checks = 0;
};
