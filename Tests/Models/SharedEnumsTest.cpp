#include "AdvisoryMode.h"
#include "DepthLevel.h"
#include "OverlayMode.h"
#include "StealthMode.h"

#include <gtest/gtest.h>

TEST(SharedEnums, DepthLevelsMapToTheirStoredIntegers)
{
    EXPECT_EQ(allDepthLevels(), (QList<DepthLevel>{DepthLevel::engineer, DepthLevel::architect, DepthLevel::executive}));
    for (DepthLevel level : allDepthLevels())
        EXPECT_EQ(depthLevelFromValue(depthLevelValue(level)), level);
    EXPECT_EQ(depthLevelValue(DepthLevel::executive), 2);
    EXPECT_FALSE(depthLevelFromValue(3).has_value());
    EXPECT_FALSE(depthLevelFromValue(-1).has_value());
}

TEST(SharedEnums, OverlayModeRawValuesAreCaseSensitive)
{
    EXPECT_EQ(overlayModeRawValue(OverlayMode::pill), QStringLiteral("pill"));
    EXPECT_EQ(overlayModeRawValue(OverlayMode::expanded), QStringLiteral("expanded"));
    EXPECT_EQ(overlayModeFromRawValue(QStringLiteral("pill")), OverlayMode::pill);
    EXPECT_EQ(overlayModeFromRawValue(QStringLiteral("expanded")), OverlayMode::expanded);
    EXPECT_FALSE(overlayModeFromRawValue(QStringLiteral("Pill")).has_value());
    EXPECT_FALSE(overlayModeFromRawValue(QString()).has_value());
}

TEST(SharedEnums, StealthModeAcceptsOnlyItsThreeValues)
{
    EXPECT_EQ(stealthModeFromValue(0), StealthMode::automatic);
    EXPECT_EQ(stealthModeFromValue(1), StealthMode::alwaysOn);
    EXPECT_EQ(stealthModeFromValue(2), StealthMode::alwaysOff);
    EXPECT_EQ(stealthModeValue(StealthMode::alwaysOff), 2);
    EXPECT_FALSE(stealthModeFromValue(3).has_value());
}

TEST(SharedEnums, AdvisoryModeWireValues)
{
    const std::vector<std::pair<AdvisoryMode, const char *>> table = {
        {AdvisoryMode::realtime, "realtime"},
        {AdvisoryMode::whatShouldISay, "response"},
        {AdvisoryMode::followUp, "followup"},
        {AdvisoryMode::summary, "summary"},
        {AdvisoryMode::jobanalysis, "jobanalysis"},
    };
    for (const auto &[mode, raw] : table) {
        EXPECT_EQ(advisoryModeRawValue(mode), QString::fromLatin1(raw));
        EXPECT_EQ(advisoryModeFromRawValue(QString::fromLatin1(raw)), mode);
    }
    EXPECT_FALSE(advisoryModeFromRawValue(QStringLiteral("whatShouldISay")).has_value());
    EXPECT_FALSE(advisoryModeFromRawValue(QStringLiteral("Realtime")).has_value());
}
