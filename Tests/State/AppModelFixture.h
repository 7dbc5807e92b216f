#pragma once

#include "AppModel.h"

#include <gtest/gtest.h>

#include <QLockFile>
#include <QSettings>
#include <QStringList>

#include <memory>

// Every state test starts from empty settings and without the two API-key
// items in the keyring. The keyring is shared by all test processes, so the
// tests that touch these items hold a lock across processes while they run.
class AppModelFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    static QSettings &defaults();
    // The keys the settings hold right now, sorted.
    static QStringList storedKeys();
    std::unique_ptr<AppModel> makeModel();

private:
    std::unique_ptr<QLockFile> m_keyringLock;
};
