#include "GraphemeElision.h"
#include "PillCenterContent.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QTextBoundaryFinder>

namespace {

using Kind = PillCenterContent::Kind;

TEST(PillCenterTest, HeadlineThenLastLineThenName)
{
    const QString line = QStringLiteral("[10:01:02] [Participant] How do you scale it?");
    const QString talk = QStringLiteral("and then we moved the service over to the new cluster ").repeated(160).left(8000);
    struct Case {
        const char *name;
        std::optional<AdvisoryMode> mode;
        QString advice;
        std::optional<QString> lastLine;
        PillCenterContent expected;
    };
    const Case cases[] = {
        {"heading with bold", AdvisoryMode::whatShouldISay, QStringLiteral("## **Scale** with queues\n- a"), line,
         {Kind::headline, QStringLiteral("Scale with queues")}},
        {"no mode counts", std::nullopt, QStringLiteral("Say yes"), std::nullopt, {Kind::headline, QStringLiteral("Say yes")}},
        {"follow-up shows the transcript", AdvisoryMode::followUp, QStringLiteral("1. Ask"), line,
         {Kind::transcript, QStringLiteral("How do you scale it?")}},
        {"summary shows the transcript", AdvisoryMode::summary, QStringLiteral("Minutes"), line,
         {Kind::transcript, QStringLiteral("How do you scale it?")}},
        {"a line cut at its cap shows its last words", AdvisoryMode::followUp, QString(),
         QStringLiteral("[10:01:02] [Participant] ") + talk + QStringLiteral(" (Line cut at 8,000 characters.)"),
         {Kind::transcript, talk.trimmed()}},
        {"plain line", std::nullopt, QString(), QStringLiteral("  just words \n"), {Kind::transcript, QStringLiteral("just words")}},
        {"blank text part", std::nullopt, QString(), QStringLiteral("[10:00:00] [You]    "),
         {Kind::appName, PillCenterContent::appName()}},
        {"nothing", std::nullopt, QString(), std::nullopt, {Kind::appName, PillCenterContent::appName()}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PillCenterContent::evaluate(c.mode, c.advice, c.lastLine), c.expected) << c.name;
    EXPECT_FALSE(PillCenterContent::appName().isEmpty());
}

bool onBoundary(const QString &text, qsizetype position)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(position);
    return finder.isAtBoundary();
}

TEST(GraphemeElisionTest, CutsFallBetweenUserPerceivedCharacters)
{
    const QFontMetricsF metrics{QFont()};
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QString accented = QStringLiteral("e\u0301");
    const QString text = (family + accented + QStringLiteral("\U0001F1E9\U0001F1EA") + QStringLiteral("ab")).repeated(20);
    const QString ellipsis = QStringLiteral("\u2026");
    for (qreal width = 5; width < metrics.horizontalAdvance(text); width += 7) {
        const QString right = GraphemeElision::elideRight(text, metrics, width);
        ASSERT_TRUE(right.endsWith(ellipsis));
        const QString kept = right.chopped(1);
        EXPECT_TRUE(text.startsWith(kept));
        EXPECT_TRUE(onBoundary(text, kept.size())) << width;

        const QString left = GraphemeElision::elideLeft(text, metrics, width);
        ASSERT_TRUE(left.startsWith(ellipsis));
        const QString tail = left.mid(1);
        EXPECT_TRUE(text.endsWith(tail));
        EXPECT_TRUE(onBoundary(text, text.size() - tail.size())) << width;
    }
    EXPECT_EQ(GraphemeElision::elideRight(QStringLiteral("short"), metrics, 1000), QStringLiteral("short"));
}

} // namespace
