#include "QtPrinters.h"
#include "ResumeParser.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>

namespace {

struct Expected
{
    QString role;
    QString company;
    QString description;

    bool operator==(const Expected &) const = default;
    friend void PrintTo(const Expected &e, std::ostream *os)
    {
        *os << "{" << e.role.toStdString() << " | " << e.company.toStdString() << " | "
            << e.description.toStdString() << "}";
    }
};

QList<Expected> summary(const QList<ExperienceEntry> &entries)
{
    QList<Expected> result;
    for (const ExperienceEntry &e : entries)
        result.append({e.role, e.company, e.description});
    return result;
}

} // namespace

TEST(ResumeParserTest, HeadersAndEntries)
{
    struct Case
    {
        const char *name;
        QString text;
        QList<Expected> expected;
    };
    const QList<Case> cases = {
        {"empty", u""_qs, {}},
        {"only blank lines is one fallback entry", u"\n  \n "_qs, {{u"Experience"_qs, u""_qs, u"\n  \n "_qs}}},
        {"pattern 1 with comma",
         u"VP of Information Security, Acme Corp\nBuilt the SOC.\nRan audits."_qs,
         {{u"VP of Information Security"_qs, u"Acme Corp"_qs, u"Built the SOC. Ran audits."_qs}}},
        {"pattern 2 only", u"Senior Security Engineer | Acme\nHardened hosts"_qs,
         {{u"Senior Security Engineer"_qs, u"Acme"_qs, u"Hardened hosts"_qs}}},
        {"pattern 2 with at sign", u"Staff Engineer @ Initech\nShipped"_qs, {{u"Staff Engineer"_qs, u"Initech"_qs, u"Shipped"_qs}}},
        {"at as a whole word", u"CISO at Acme\nLed it"_qs, {{u"CISO"_qs, u"Acme"_qs, u"Led it"_qs}}},
        // "at" inside "Corporation" is no separator: no header, one fallback entry.
        {"at inside a word", u"CISO Acme Corporation\nLed it"_qs,
         {{u"Experience"_qs, u""_qs, u"CISO Acme Corporation\nLed it"_qs}}},
        {"hyphen", u"CISO - Acme\nx"_qs, {{u"CISO"_qs, u"Acme"_qs, u"x"_qs}}},
        {"en dash", u"CISO \u2013 Acme\nx"_qs, {{u"CISO"_qs, u"Acme"_qs, u"x"_qs}}},
        {"em dash", u"CISO\u2014Acme\nx"_qs, {{u"CISO"_qs, u"Acme"_qs, u"x"_qs}}},
        {"case-insensitive", u"director of security, Globex\nx"_qs, {{u"director of security"_qs, u"Globex"_qs, u"x"_qs}}},
        {"two headers in a row keep the second",
         u"CISO, First\nHead of Security, Second\nwork"_qs, {{u"Head of Security"_qs, u"Second"_qs, u"work"_qs}}},
        {"lines before the first header are dropped", u"Jane Doe\njane@example.com\nCISO, Acme\nwork"_qs,
         {{u"CISO"_qs, u"Acme"_qs, u"work"_qs}}},
        {"a blank line closes the entry; text until the next header is dropped",
         u"CISO, Acme\none\n\ndropped\nSecurity Manager, Beta\ntwo\n   \nthree"_qs,
         {{u"CISO"_qs, u"Acme"_qs, u"one"_qs}, {u"Security Manager"_qs, u"Beta"_qs, u"two"_qs}}},
        {"description lines are trimmed", u"CISO, Acme\n\t  one  \n two"_qs, {{u"CISO"_qs, u"Acme"_qs, u"one two"_qs}}},
        // CR LF is one line break: all description lines stay in the entry.
        {"crlf", u"CISO, Acme\r\nline one\r\nline two\r\n\r\nLead Analyst, Beta\r\nthree"_qs,
         {{u"CISO"_qs, u"Acme"_qs, u"line one line two"_qs}, {u"Lead Analyst"_qs, u"Beta"_qs, u"three"_qs}}},
        {"other separators each break", u"CISO, Acme\u2028one\u2029\u2029after"_qs, {{u"CISO"_qs, u"Acme"_qs, u"one"_qs}}},
        {"header at the end yields nothing", u"intro\nCISO, Acme"_qs, {{u"Experience"_qs, u""_qs, u"intro\nCISO, Acme"_qs}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(summary(ResumeParser::parse(c.text)), c.expected) << c.name;
}

TEST(ResumeParserTest, FallbackEntryUsesTheWholeTextForKeywordsAndMetrics)
{
    const QString text = u"x"_qs.repeated(2100) + u"\nReduced phishing by 40%. Moved to the cloud."_qs;
    const QList<ExperienceEntry> entries = ResumeParser::parse(text);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].description, u"x"_qs.repeated(2000));
    EXPECT_EQ(entries[0].keywords, (QSet<QString>{u"cloud"_qs}));
    EXPECT_EQ(entries[0].metrics, QStringList{u"Reduced phishing by 40%."_qs});
}

TEST(ResumeParserTest, EntriesGetFreshIdsKeywordsAndMetrics)
{
    const QString text = u"CISO, Acme\nWe maintain SOC 2 and ISO 27001; Zero Trust rollout.\nManaged 14 vendors"_qs;
    const QList<ExperienceEntry> first = ResumeParser::parse(text);
    const QList<ExperienceEntry> second = ResumeParser::parse(text);
    ASSERT_EQ(first.size(), 1);
    EXPECT_NE(first[0].id, second[0].id);
    EXPECT_FALSE(first[0].id.isNull());
    // Substring matches: "maintain" contains "ai".
    EXPECT_EQ(first[0].keywords, (QSet<QString>{u"ai"_qs, u"soc"_qs, u"iso"_qs, u"zero trust"_qs}));
    EXPECT_EQ(first[0].metrics, (QStringList{u"14 vendors"_qs, u"Managed 14 vendors"_qs}));
}

TEST(ResumeParserTest, Metrics)
{
    struct Case
    {
        const char *name;
        QString text;
        QStringList expected;
    };
    const QString longPhrase = u"Led "_qs + u"a"_qs.repeated(110) + u" 5 things."_qs; // 124 characters
    const QList<Case> cases = {
        {"percentage", u"Achieved 35% reduction in phishing"_qs, {u"35% reduction"_qs}},
        {"verb to number to punctuation", u"Reduced incidents by 40% in a year, then more"_qs,
         {u"Reduced incidents by 40% in a year,"_qs}},
        {"amount", u"Owned a $2.5M budget"_qs, {u"$2.5M budget"_qs}},
        {"count", u"Oversaw 300+ servers"_qs, {u"300+ servers"_qs}},
        {"verb at end of line ends the phrase", u"led 12 engineers\nnext line 5"_qs, {u"led 12 engineers"_qs}},
        {"duplicates once", u"Built 3 teams.\nBuilt 3 teams."_qs, {u"Built 3 teams."_qs}},
        {"120 characters or more dropped", longPhrase, {}},
        {"sorted by code point", u"saved 5 hours; Secured 9 sites"_qs,
         {u"9 sites"_qs, u"Secured 9 sites"_qs, u"saved 5 hours;"_qs}},
        {"nothing", u"No numbers here."_qs, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ResumeParser::extractMetrics(c.text), c.expected) << c.name;

    // At most five matches per pattern, in text order.
    QStringList lines;
    for (int i = 1; i <= 7; ++i)
        lines.append(u"Managed "_qs + QString::number(i) + u" vendors"_qs);
    const QStringList metrics = ResumeParser::extractMetrics(lines.join(u'\n'));
    EXPECT_EQ(metrics.size(), 10);
    EXPECT_FALSE(metrics.contains(u"6 vendors"_qs));
    EXPECT_FALSE(metrics.contains(u"Managed 7 vendors"_qs));
}

TEST(ResumeParserTest, HugeSingleLineResumeCostsInProportionToItsLength)
{
    // 50 KB on one line, full of header-like words and verbs without numbers.
    const QString line = u"VP Security Director Security led built managed "_qs.repeated(1100);
    ASSERT_GT(line.size(), 50000);
    const QList<ExperienceEntry> entries = ResumeParser::parse(line);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].role, u"Experience"_qs);

    // No wall-clock budget, which a loaded or sanitized build can miss: eight
    // times the line may cost about eight times as much, while a pattern
    // that goes back over the line would cost some sixty times as much.
    const auto timeOf = [](const QString &text) {
        QElapsedTimer timer;
        timer.start();
        ResumeParser::parse(text);
        return std::max<qint64>(timer.nsecsElapsed(), 1);
    };
    const QString longer = line.repeated(8);
    const auto [once, eightTimes] =
        TestEnvironment::fastestOfEach(5, [&] { return timeOf(line); }, [&] { return timeOf(longer); });
    EXPECT_LT(eightTimes, 24 * once) << "once " << once << " ns, eight times " << eightTimes << " ns";

    // A header-shaped line just over the limit is not a header.
    const QString longHeader = u"CISO, "_qs + u"a"_qs.repeated(ResumeParser::maximumHeaderLineLength);
    EXPECT_EQ(ResumeParser::parse(longHeader + u"\nwork"_qs).first().role, u"Experience"_qs);
}

// An achievement's phrase runs to the stop or comma that ends it, not to the
// point or comma inside its number.
TEST(ResumeParserTest, MetricPhrasesKeepTheirNumbersWhole)
{
    const QStringList metrics =
        ResumeParser::extractMetrics(u"Saved $1.2M in licences. Managed 1,200 employees, across 3 regions."_qs);
    EXPECT_TRUE(metrics.contains(u"Saved $1.2M in licences."_qs)) << metrics.join(u" | "_qs).toStdString();
    EXPECT_TRUE(metrics.contains(u"Managed 1,200 employees,"_qs)) << metrics.join(u" | "_qs).toStdString();
}
