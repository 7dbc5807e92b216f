#include "CoachingPreset.h"
#include "TranscriptLine.h"
#include "TranscriptLineParts.h"

#include <gtest/gtest.h>

TEST(TranscriptLine, ComposedLinesParseBackIntoTheirParts)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    const QDateTime at(QDate(2026, 3, 4), QTime(15, 4, 5));
    const QString line = TranscriptLine::compose(at, CoachingPreset::general().selfSpeakerLabel,
                                                 QStringLiteral("Sounds good"));
    QLocale::setDefault(previous);
    EXPECT_EQ(line, QStringLiteral("[3:04:05 PM] [Me] Sounds good"));
    EXPECT_EQ(TranscriptLineParts::parse(line),
              (TranscriptLineParts{QStringLiteral("3:04:05 PM"), QStringLiteral("Me"), QStringLiteral("Sounds good")}));

    for (const char *locale : {"de_DE", "ja_JP"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        const QString written = TranscriptLine::compose(at, TranscriptLine::participantLabel(), QStringLiteral("Why?"));
        QLocale::setDefault(previous);
        const auto parts = TranscriptLineParts::parse(written);
        EXPECT_EQ(parts.speaker, QStringLiteral("Participant")) << locale;
        EXPECT_EQ(parts.text, QStringLiteral("Why?")) << locale;
        EXPECT_FALSE(parts.timestamp.isEmpty()) << locale;
    }
}

TEST(TranscriptLineParts, ParsesOddLines)
{
    struct Case
    {
        const char *line;
        const char *timestamp;
        const char *speaker;
        const char *text;
    };
    const std::vector<Case> cases = {
        {"[10:00:00] [CISO] We use FAIR.", "10:00:00", "CISO", "We use FAIR."},
        {"[10:00:00][CISO]We use FAIR.", "10:00:00", "CISO", "We use FAIR."},
        {"[10:00:00]   \t[CISO] \t  We use FAIR.", "10:00:00", "CISO", "We use FAIR."},
        {"[10:00:00] [Participant]", "10:00:00", "Participant", ""},
        {"[10:00:00] [Participant]    ", "10:00:00", "Participant", ""},
        {"[t] [s] text with [brackets] inside", "t", "s", "text with [brackets] inside"},
        {"[t] [Dr. Who] x", "t", "Dr. Who", "x"},
        // Anything else comes back whole as text.
        {"just some words", "", "", "just some words"},
        {"", "", "", ""},
        {"[10:00:00] only one tag", "", "", "[10:00:00] only one tag"},
        {"[] [Me] empty time", "", "", "[] [Me] empty time"},
        {"[10:00:00] [] empty speaker", "", "", "[10:00:00] [] empty speaker"},
        // The speaker tag ends at its first "]": the rest belongs to the text.
        {"[10:00:00] [A]B] bracket in name", "10:00:00", "A", "B] bracket in name"},
        {"[10]00] [Me] bracket in time", "", "", "[10]00] [Me] bracket in time"},
        {" [10:00:00] [Me] leading blank", "", "", " [10:00:00] [Me] leading blank"},
        {"[10:00:00] text [Me] later", "", "", "[10:00:00] text [Me] later"},
    };
    for (const Case &c : cases) {
        const auto parts = TranscriptLineParts::parse(QString::fromUtf8(c.line));
        EXPECT_EQ(parts, (TranscriptLineParts{QString::fromUtf8(c.timestamp), QString::fromUtf8(c.speaker),
                                              QString::fromUtf8(c.text)}))
            << c.line;
    }
}

TEST(TranscriptLineParts, UnicodeWhitespaceBetweenTagsIsSkipped)
{
    const QString line = QString::fromUtf8("[9:08:07\u202fAM]\u00a0[Me]\u2003hello");
    const auto parts = TranscriptLineParts::parse(line);
    EXPECT_EQ(parts.timestamp, QString::fromUtf8("9:08:07\u202fAM"));
    EXPECT_EQ(parts.speaker, QStringLiteral("Me"));
    EXPECT_EQ(parts.text, QStringLiteral("hello"));
}
