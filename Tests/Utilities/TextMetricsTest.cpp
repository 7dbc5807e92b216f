#include "TextMetrics.h"

#include <gtest/gtest.h>

namespace {
// One user-perceived character each, though several code units.
const QString Family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // man, woman, girl
const QString Flag = QString::fromUtf8("\U0001F1E9\U0001F1EA");                          // DE
const QString ThumbTone = QString::fromUtf8("\U0001F44D\U0001F3FD");
const QString ECombining = QString::fromUtf8("e\u0301");
const QString Hangul = QString::fromUtf8("\u1100\u1161\u11A8"); // conjoining jamo
}

TEST(TextMetrics, CountsUserPerceivedCharacters)
{
    const std::vector<std::pair<QString, qsizetype>> cases = {
        {QString(), 0},
        {QStringLiteral("abc"), 3},
        {Family, 1},
        {Flag + Flag, 2},
        {ThumbTone, 1},
        {ECombining + QStringLiteral("x"), 2},
        {Hangul, 1},
        {QStringLiteral("\r\n"), 1},
        {QString::fromUtf8("\U0001F600"), 1},
    };
    for (const auto &[text, count] : cases)
        EXPECT_EQ(TextMetrics::characterCount(text), count) << text.toStdString();
}

TEST(TextMetrics, PrefixAndSuffixNeverSplitACharacter)
{
    const QString text = QStringLiteral("ab") + Family + ECombining + Flag + QStringLiteral("z");
    EXPECT_EQ(TextMetrics::characterCount(text), 6);
    EXPECT_EQ(TextMetrics::prefix(text, 3), QStringLiteral("ab") + Family);
    EXPECT_EQ(TextMetrics::prefix(text, 4), QStringLiteral("ab") + Family + ECombining);
    EXPECT_EQ(TextMetrics::prefix(text, 0), QString());
    EXPECT_EQ(TextMetrics::prefix(text, 6), text);
    EXPECT_EQ(TextMetrics::prefix(text, 100), text);
    EXPECT_EQ(TextMetrics::suffix(text, 2), Flag + QStringLiteral("z"));
    EXPECT_EQ(TextMetrics::suffix(text, 3), ECombining + Flag + QStringLiteral("z"));
    EXPECT_EQ(TextMetrics::suffix(text, 100), text);
    EXPECT_EQ(TextMetrics::suffix(text, 0), QString());
    EXPECT_EQ(TextMetrics::positionAfter(text, 3), 2 + Family.size());
}
