#include "TranscriptLineCap.h"

#include <gtest/gtest.h>

// A line past its cap is cut between whole characters and says where; lines
// in the scripts whose line breaking costs more (Thai, Chinese, Japanese) are
// cut at 6,000 characters, others (Korean among them) at 8,000. A cut line is
// never cut again, and what was said of it is the line without its note.
TEST(TranscriptLineCap, CutsWhereTheScriptsCostCrossesTheLimit)
{
    const auto speech = [](const QString &unit, int length) { return unit.repeated(length / unit.size() + 1).left(length); };
    const QString english = speech(QStringLiteral("we moved the service over "), 9000);
    const QString thai = speech(QStringLiteral("\u0e01\u0e32\u0e23\u0e1b\u0e23\u0e30\u0e0a\u0e38\u0e21"), 7000);
    const QString chinese = speech(QStringLiteral("\u4eca\u5929\u7684\u4f1a\u8bae\u3002"), 7000);
    const QString japanese = speech(QStringLiteral("\u4eca\u65e5\u306e\u4f1a\u8b70\u3067\u306f\u3002"), 7000);
    const QString korean = speech(QStringLiteral("\uc624\ub298 \ud68c\uc758 "), 7000);
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
    const QString familyAcross = QString(7995, QLatin1Char('x')) + family + QStringLiteral(" more");
    // 3,000 Thai letters count 4,000: the rest of the line may be 4,000 more.
    const QString mixed = speech(QStringLiteral("\u0e01\u0e32\u0e23"), 3000) + english.left(5000);
    const struct
    {
        const char *name;
        QString text;
        QString kept; // empty: kept whole
        QString note;
    } cases[] = {
        {"English", english, english.left(8000), QStringLiteral(" (Line cut at 8,000 characters.)")},
        {"Thai", thai, thai.left(6000), QStringLiteral(" (Line cut at 6,000 characters.)")},
        {"Chinese", chinese, chinese.left(6000), QStringLiteral(" (Line cut at 6,000 characters.)")},
        {"Japanese", japanese, japanese.left(6000), QStringLiteral(" (Line cut at 6,000 characters.)")},
        {"Korean within the limit", korean, QString(), QString()},
        {"Thai, then English", mixed, mixed.left(7000), QStringLiteral(" (Line cut at 7,000 characters.)")},
        {"a family across the limit", familyAcross, QString(7995, QLatin1Char('x')), QStringLiteral(" (Line cut at 8,000 characters.)")},
        {"a line at the limit", english.left(8000), QString(), QString()},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        const QString capped = TranscriptLineCap::capped(test.text);
        if (test.kept.isEmpty()) {
            EXPECT_EQ(capped, test.text);
            EXPECT_EQ(TranscriptLineCap::spoken(capped), test.text);
            continue;
        }
        EXPECT_EQ(capped, test.kept + test.note);
        EXPECT_EQ(TranscriptLineCap::capped(capped), capped);
        EXPECT_EQ(TranscriptLineCap::spoken(capped), test.kept);
    }
    // A short line that ends with the note's words is what was said.
    const QString saying = QStringLiteral("She read it out: (Line cut at 8,000 characters.)");
    EXPECT_EQ(TranscriptLineCap::spoken(saying), saying);
}
