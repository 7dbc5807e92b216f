#include "KelvrinLogger.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

namespace {

const QLoggingCategory &(*const kCategories[])() = {
    &KelvrinLogger::audio,     &KelvrinLogger::transcription, &KelvrinLogger::advisory,
    &KelvrinLogger::knowledge, &KelvrinLogger::app,           &KelvrinLogger::diagnostics,
    &KelvrinLogger::database,  &KelvrinLogger::systemAudioTap,
};

TEST(KelvrinLogger, OurCategoriesLogInfoAndAboveUnlessDebugIsAskedFor)
{
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES") || qEnvironmentVariableIsSet("QT_LOGGING_CONF"))
        GTEST_SKIP() << "logging rules come from the environment";
    for (const auto category : kCategories) {
        EXPECT_FALSE(category().isDebugEnabled()) << category().categoryName();
        EXPECT_TRUE(category().isInfoEnabled()) << category().categoryName();
        EXPECT_TRUE(category().isWarningEnabled()) << category().categoryName();
        EXPECT_TRUE(category().isCriticalEnabled()) << category().categoryName();
    }

    // The switch the README documents (QT_LOGGING_RULES takes the same rules).
    QLoggingCategory::setFilterRules(QStringLiteral("com.kelvrin.app.*.debug=true"));
    for (const auto category : kCategories)
        EXPECT_TRUE(category().isDebugEnabled()) << category().categoryName();
    QLoggingCategory::setFilterRules(QString());
    for (const auto category : kCategories)
        EXPECT_FALSE(category().isDebugEnabled()) << category().categoryName();
}

} // namespace
