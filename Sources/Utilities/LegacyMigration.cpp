#include "LegacyMigration.h"

#include "KeychainManager.h"
#include "KelvrinLogger.h"
#include "UserDefaults.h"

LegacyMigration::LegacyMigration(UserDefaults &defaults, LegacyOpener openLegacy, QString bundleIdentifier)
    : m_defaults(defaults)
    , m_openLegacy(std::move(openLegacy))
    , m_bundleIdentifier(std::move(bundleIdentifier))
{
}

QString LegacyMigration::doneKey()
{
    return QStringLiteral("legacyMigrationDone");
}

const QStringList &LegacyMigration::legacyKeys()
{
    static const QStringList keys = {
        QStringLiteral("currentDepthLevel"),
        QStringLiteral("depthMigrationDone"),
        QStringLiteral("isInterviewMode"),
        QStringLiteral("currentPresetID"),
        QStringLiteral("jobDescription"),
        QStringLiteral("companyIntel"),
        QStringLiteral("compensationIntel"),
        QStringLiteral("meetingMinutes"),
        QStringLiteral("resumeContent"),
        QStringLiteral("advisoryBaseURL"),
        QStringLiteral("advisoryModel"),
        QStringLiteral("overlayMode"),
        QStringLiteral("stealthOverride"),
        QStringLiteral("answerFontSize"),
        QStringLiteral("didCompleteOnboarding"),
        QStringLiteral("asrMode"),
        QStringLiteral("selectedInputDeviceUID"),
        QStringLiteral("OverlayExpandedFrame"),
        QStringLiteral("NSWindow Frame OverlayPanelFrame"),
        QStringLiteral("transcriptRetentionEnabled"),
    };
    return keys;
}

const QStringList &LegacyMigration::secretAccounts()
{
    static const QStringList accounts = {QStringLiteral("openAIAPIKey"), QStringLiteral("advisoryAPIKey")};
    return accounts;
}

QCoro::Task<void> LegacyMigration::run()
{
    if (m_defaults.boolValue(doneKey()))
        co_return;
    if (m_bundleIdentifier != UserDefaults::bundleIdentifier())
        co_return;

    const std::unique_ptr<UserDefaults> legacy = m_openLegacy ? m_openLegacy() : nullptr;
    if (legacy && legacy->isReadable()) {
        for (const QString &key : legacyKeys()) {
            if (!m_defaults.contains(key) && legacy->contains(key))
                m_defaults.setValue(key, legacy->object(key));
        }
    } else {
        qCWarning(KelvrinLogger::app) << "Legacy settings could not be read; only secrets are moved";
    }

    // Both moves are attempted, whatever the first one gives. Nothing of this
    // object is used once the keyring has answered (a caller may run it on a
    // temporary); the settings object outlives the task.
    UserDefaults &defaults = m_defaults;
    const bool allMoved = co_await KeychainManager::migrateFromLegacyServiceAsync(secretAccounts());
    if (allMoved)
        defaults.setValue(doneKey(), true);
    else
        qCWarning(KelvrinLogger::app) << "Moving legacy secrets failed; retrying at the next launch";
    defaults.sync();
}
