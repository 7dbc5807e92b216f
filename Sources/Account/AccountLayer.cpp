#include "AccountLayer.h"

#include "Account.h"
#include "CoachingProfileSigningKey.h"
#include "DeferredCall.h"
#include "KelvrinAPIClient.h"
#include "KelvrinBackend.h"
#include "KeychainSecretStore.h"
#include "SupabaseAuthClient.h"
#include "SupabaseConfig.h"

std::shared_ptr<AccountManager> AccountLayer::install(const QString &secretKeyPrefix)
{
    auto api = std::make_shared<KelvrinAPIClient>(KelvrinBackend::baseUrl());
    auto profiles = std::make_shared<CoachingProfileStore>(std::make_shared<KeychainSecretStore>(secretKeyPrefix),
                                                           CoachingProfileSigningKey::current());
    CoachingProfile::setStore(profiles);
    auto auth = std::make_shared<SupabaseAuthClient>(SupabaseConfig::url(), SupabaseConfig::publishableKey());
    auto sessions = std::make_shared<SupabaseSessionStore>(std::make_shared<KeychainSecretStore>(secretKeyPrefix));
    auto manager = std::make_shared<AccountManager>(api, profiles, auth, sessions);
    Account::install(manager);
    // Started once the events already waiting have run (at launch: the
    // panel's show): its keyring write and first request must not hold the
    // panel back. It runs on by itself; the manager outlives it as the
    // installed provider.
    DeferredCall::afterPendingEvents(manager.get(), [account = std::weak_ptr<AccountManager>(manager)] {
        if (auto live = account.lock())
            [](std::shared_ptr<AccountManager> account) -> QCoro::Task<void> { co_await account->refresh(); }(live);
    });
    return manager;
}
