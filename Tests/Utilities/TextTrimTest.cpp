#include "TextTrim.h"

#include <gtest/gtest.h>

TEST(TextTrim, WhitespaceAndNewlinesFromBothEnds)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("  hello  "), QStringLiteral("hello")},
        {QStringLiteral("\n\t hello world \r\n"), QStringLiteral("hello world")},
        {QString::fromUtf8("\u00a0\u2003hi\u2028\u0085"), QStringLiteral("hi")},
        {QStringLiteral("a \n b"), QStringLiteral("a \n b")},
        {QStringLiteral(" \n\t "), QString()},
        {QString(), QString()},
        {QString::fromUtf8("\u200bzero width\u200b"), QString::fromUtf8("\u200bzero width\u200b")},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(TextTrim::whitespaceAndNewlines(input), expected) << input.toStdString();
}

TEST(TextTrim, SpacesAndTabsLeaveLineBreaks)
{
    EXPECT_EQ(TextTrim::spacesAndTabs(QStringLiteral("\t  - item \t")), QStringLiteral("- item"));
    EXPECT_EQ(TextTrim::spacesAndTabs(QStringLiteral("\nline\n")), QStringLiteral("\nline\n"));
    EXPECT_EQ(TextTrim::spacesAndTabs(QStringLiteral(" \nline\n ")), QStringLiteral("\nline\n"));
    EXPECT_EQ(TextTrim::spacesAndTabs(QString::fromUtf8("\u3000full width\u3000")), QStringLiteral("full width"));
}

TEST(TextTrim, BlankMeansNothingButWhitespace)
{
    EXPECT_TRUE(TextTrim::isBlank(QString()));
    EXPECT_TRUE(TextTrim::isBlank(QStringLiteral(" \r\n\t")));
    EXPECT_FALSE(TextTrim::isBlank(QStringLiteral("  .")));
}
