#pragma once

#include "AppModel.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

class ScriptedSecretBackend;

// Every state test starts from empty settings (current and legacy) and an
// empty secret store. The store is an in-memory one unless a test asks for
// the real Secret Service (see APIKeyMove).
class AppModelFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    static UserDefaults &defaults();
    static std::unique_ptr<UserDefaults> legacyDefaults();
    // The keys the settings file holds right now, sorted.
    static QStringList storedKeys();
    // A model whose launch-time keyring writes have landed.
    static std::unique_ptr<AppModel> makeModel();
    // Waits until the model's keyring writes have landed.
    static void settle(AppModel &model);

    std::shared_ptr<ScriptedSecretBackend> m_secrets;
};

// Tests that need nothing beyond the fixture.
class AppModelState : public AppModelFixture
{
};
