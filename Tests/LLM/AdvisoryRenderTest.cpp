#include "AdvisoryRender.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

AdvisoryRender render(const QString &headline, const QStringList &bullets, const QString &detail)
{
    AdvisoryRender r;
    r.headline = headline;
    r.bullets = bullets;
    r.detail = detail;
    return r;
}

} // namespace

void PrintTo(const AdvisoryRender &r, std::ostream *os)
{
    *os << "{headline: \"" << r.headline.toStdString() << "\", bullets: [";
    for (const QString &b : r.bullets)
        *os << "\"" << b.toStdString() << "\" ";
    *os << "], detail: \"" << r.detail.toStdString() << "\"}";
}

TEST(AdvisoryRenderTest, ParseSplitsHeadlineBulletsAndDetail)
{
    struct Case
    {
        const char *name;
        QString text;
        AdvisoryRender expected;
    };
    const QList<Case> cases = {
        {"empty", u"  \n\t "_qs, render({}, {}, {})},
        {"heading and bold headline",
         u"## **We cut incidents by 40% in a year.**\n- Led the SOC rebuild\n* Moved to EDR\n\u2022 Board reporting\n\nThe detail paragraph."_qs,
         render(u"We cut incidents by 40% in a year."_qs,
                {u"Led the SOC rebuild"_qs, u"Moved to EDR"_qs, u"Board reporting"_qs}, u"The detail paragraph."_qs)},
        {"first line is never a bullet", u"- first\n- second"_qs, render(u"- first"_qs, {u"second"_qs}, {})},
        {"bold markers anywhere in the headline", u"Say **this** and **that**"_qs, render(u"Say this and that"_qs, {}, {})},
        {"heading marks without space", u"###Title"_qs, render(u"Title"_qs, {}, {})},
        {"five bullets keep three",
         u"H\n- a\n- b\n- c\n- d\n- e"_qs, render(u"H"_qs, {u"a"_qs, u"b"_qs, u"c"_qs}, u"- d\n- e"_qs)},
        {"bullet after detail stays in detail",
         u"H\n- a\nSome detail\n- not a bullet"_qs, render(u"H"_qs, {u"a"_qs}, u"Some detail\n- not a bullet"_qs)},
        {"blank lines before detail skipped, inside kept",
         u"H\n\n\n  first detail\n\nsecond detail"_qs, render(u"H"_qs, {}, u"first detail\n\nsecond detail"_qs)},
        {"detail keeps lines as written", u"H\n- a\nx\n   indented"_qs, render(u"H"_qs, {u"a"_qs}, u"x\n   indented"_qs)},
        {"bullet text trimmed", u"H\n  -    spaced out  "_qs, render(u"H"_qs, {u"spaced out"_qs}, {})},
        {"marker needs its space", u"H\n-tight"_qs, render(u"H"_qs, {}, u"-tight"_qs)},
        // A CR LF pair is one line break, so the detail keeps single breaks.
        {"crlf", u"H\r\n- a\r\nline one\r\nline two"_qs, render(u"H"_qs, {u"a"_qs}, u"line one\nline two"_qs)},
        {"other line separators", u"H\u2028- a\u2029more"_qs, render(u"H"_qs, {u"a"_qs}, u"more"_qs)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AdvisoryRender::parse(c.text), c.expected) << c.name;
}

TEST(AdvisoryRenderTest, SpillingLongHeadline)
{
    const QString word = u"abcd "_qs; // 5 characters
    const QString h200 = word.repeated(39) + u"abcde"_qs;
    ASSERT_EQ(h200.size(), 200);
    EXPECT_EQ(render(h200, {}, {}).spillingLongHeadline(), render(h200, {}, {}));

    // 201 characters with a sentence end early: split after the full stop.
    const QString sentence = u"Short first sentence. "_qs + u"x"_qs.repeated(179);
    ASSERT_EQ(sentence.size(), 201);
    EXPECT_EQ(render(sentence, {}, {}).spillingLongHeadline(),
              render(u"Short first sentence."_qs, {}, u"x"_qs.repeated(179)));

    // No sentence end: split at the last space within the first 200 characters.
    const QString spaced = u"a"_qs.repeated(150) + u" "_qs + u"b"_qs.repeated(40) + u" "_qs + u"c"_qs.repeated(20);
    ASSERT_EQ(spaced.size(), 212);
    EXPECT_EQ(render(spaced, {}, {}).spillingLongHeadline(),
              render(u"a"_qs.repeated(150) + u" "_qs + u"b"_qs.repeated(40), {}, u"c"_qs.repeated(20)));

    // A sentence end beyond character 200 does not count.
    const QString lateStop = u"a"_qs.repeated(100) + u" "_qs + u"b"_qs.repeated(110) + u". tail"_qs;
    EXPECT_EQ(render(lateStop, {}, {}).spillingLongHeadline().headline, u"a"_qs.repeated(100));

    // Without any whitespace: cut at character 200.
    const QString solid = u"z"_qs.repeated(250);
    EXPECT_EQ(render(solid, {}, {}).spillingLongHeadline(), render(u"z"_qs.repeated(200), {}, u"z"_qs.repeated(50)));

    // Characters are user-perceived: 201 accented letters are 402 code units.
    const QString accented = u"e\u0301"_qs.repeated(250);
    const AdvisoryRender split = render(accented, {}, {}).spillingLongHeadline();
    EXPECT_EQ(split.headline, u"e\u0301"_qs.repeated(200));
    EXPECT_EQ(split.detail, u"e\u0301"_qs.repeated(50));
    EXPECT_EQ(render(u"e\u0301"_qs.repeated(200), {}, {}).spillingLongHeadline().detail, QString());

    // Bullets or detail leave the value alone.
    EXPECT_EQ(render(solid, {u"b"_qs}, {}).spillingLongHeadline(), render(solid, {u"b"_qs}, {}));
    EXPECT_EQ(render(solid, {}, u"d"_qs).spillingLongHeadline(), render(solid, {}, u"d"_qs));
}

TEST(AdvisoryRenderTest, SettledHeadlinePrefix)
{
    struct Case
    {
        QString text;
        std::optional<QString> expected;
    };
    const QList<Case> cases = {
        {u""_qs, std::nullopt},
        {u"   \n "_qs, std::nullopt},
        {u"We reduced risk"_qs, std::nullopt},
        {u"We reduced risk."_qs, std::nullopt},
        {u"We reduced risk. "_qs, u"We reduced risk."_qs},
        {u"  We reduced risk! And then"_qs, u"We reduced risk!"_qs},
        {u"**Lead with the metric**\n- a"_qs, u"Lead with the metric"_qs},
        {u"# Heading line\nMore. "_qs, u"Heading line"_qs},
        {u"First line\nSecond. "_qs, u"First line"_qs},
        {u"Version 2.0 is out"_qs, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AdvisoryRender::settledHeadlinePrefix(c.text), c.expected) << c.text.toStdString();
}

// A line of marks alone ("**", "#") leaves no headline: the next line that
// keeps some text is the headline, while streaming too; an answer of marks
// alone has none.
TEST(AdvisoryRenderTest, AFirstLineOfMarksAloneGivesWayToTheNextLine)
{
    struct Case
    {
        QString text;
        AdvisoryRender parsed;
        QString copied;
        std::optional<QString> settled;
    };
    const QList<Case> cases = {
        {u"** **"_qs, render({}, {}, {}), u"** **"_qs, std::nullopt},
        {u"**\n** \n#"_qs, render({}, {}, u"** \n#"_qs), u"** \n#"_qs, std::nullopt},
        {u"**\nLead with the risk.\n- Name the control\n- Give the metric"_qs,
         render(u"Lead with the risk."_qs, {u"Name the control"_qs, u"Give the metric"_qs}, {}),
         u"Lead with the risk.\n- Name the control\n- Give the metric"_qs, u"Lead with the risk."_qs},
        {u"#\n\n**Lead with the risk**\nMore. "_qs, render(u"Lead with the risk"_qs, {}, u"More."_qs),
         u"Lead with the risk\n\nMore."_qs, u"Lead with the risk"_qs},
        {u"**\t**\n- a\n\nMore"_qs, render(u"- a"_qs, {}, u"More"_qs), u"- a\n\nMore"_qs, u"- a"_qs},
        {u"# ** **\nDetail. "_qs, render(u"Detail."_qs, {}, {}), u"Detail."_qs, u"Detail."_qs},
        // Every line end of the parser counts, also while streaming.
        {u"**\r\nLead\rNext"_qs, render(u"Lead"_qs, {}, u"Next"_qs), u"Lead\n\nNext"_qs, u"Lead"_qs},
        {u"##\vLead now\f- a"_qs, render(u"Lead now"_qs, {u"a"_qs}, {}), u"Lead now\n- a"_qs, u"Lead now"_qs},
        {u"** Lead with risk **\n"_qs, render(u"Lead with risk"_qs, {}, {}), u"Lead with risk"_qs,
         u"Lead with risk"_qs},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(AdvisoryRender::parse(c.text), c.parsed) << c.text.toStdString();
        EXPECT_EQ(AdvisoryRender::copyText(c.text, AdvisoryMode::whatShouldISay), c.copied) << c.text.toStdString();
        EXPECT_EQ(AdvisoryRender::settledHeadlinePrefix(c.text), c.settled) << c.text.toStdString();
    }
}

// A line that shows no words as Markdown (a rule, an empty item or quote, a
// lone delimiter, a line-break tag) gives way to the next line.
TEST(AdvisoryRenderTest, ALineThatShowsNoWordsGivesWayToTheNext)
{
    struct Case
    {
        QString text;
        QString headline;
        QString detail;
    };
    const QList<Case> cases = {
        {u"***\nSay this."_qs, u"Say this."_qs, {}},
        {u"---\nSay this."_qs, u"Say this."_qs, {}},
        {u"___\nSay this."_qs, u"Say this."_qs, {}},
        {u"* * *\nSay this."_qs, u"Say this."_qs, {}},
        {u"__\nSay this."_qs, u"Say this."_qs, {}},
        {u">\nSay this."_qs, u"Say this."_qs, {}},
        {u"-\nSay this."_qs, u"Say this."_qs, {}},
        {u"`\nSay this."_qs, u"Say this."_qs, {}},
        {u"<br>\nSay this."_qs, u"Say this."_qs, {}},
        {u"***\n---\n"_qs, {}, u"---"_qs},
    };
    for (const Case &c : cases) {
        const AdvisoryRender parsed = AdvisoryRender::parse(c.text);
        EXPECT_EQ(parsed.headline, c.headline) << c.text.toStdString();
        EXPECT_EQ(parsed.detail, c.detail) << c.text.toStdString();
        // While streaming, the same headline settles once its line ends.
        if (!c.headline.isEmpty()) {
            EXPECT_EQ(AdvisoryRender::settledHeadlinePrefix(c.text + u"\nMore. "_qs), c.headline) << c.text.toStdString();
        }
    }
}

// The headline is the first line as the model wrote it, without its leading
// "#"s and its "**": every other character stays, in the headline, while it
// streams and in the copy (stars of a formula, angle brackets of a
// comparison, a link's address, code marks).
TEST(AdvisoryRenderTest, TheHeadlineKeepsEveryCharacterButHeadingMarksAndBold)
{
    struct Case
    {
        QString firstLine;
        QString headline;
    };
    const QList<Case> cases = {
        {u"It runs in O(n*m*k) time."_qs, u"It runs in O(n*m*k) time."_qs},
        {u"Total memory is rows*cols*4 bytes"_qs, u"Total memory is rows*cols*4 bytes"_qs},
        {u"Compare a<b and c>d first."_qs, u"Compare a<b and c>d first."_qs},
        {u"See [the RFC](https://www.rfc-editor.org/rfc/rfc9110) section 3."_qs,
         u"See [the RFC](https://www.rfc-editor.org/rfc/rfc9110) section 3."_qs},
        {u"Use `std::vector<int>` and a_b_c, not __init__."_qs, u"Use `std::vector<int>` and a_b_c, not __init__."_qs},
        {u"Quote the ~~old~~ new number &amp; the plan"_qs, u"Quote the ~~old~~ new number &amp; the plan"_qs},
        {u"<p>Tell them the launch is on track.</p>"_qs, u"<p>Tell them the launch is on track.</p>"_qs},
        // Tags are words in an answer, even a line of nothing else.
        {u"<details>"_qs, u"<details>"_qs},
        {u"<script>alert(1)</script>"_qs, u"<script>alert(1)</script>"_qs},
        {u"<!-- plan -->"_qs, u"<!-- plan -->"_qs},
        {u"***Say this:***"_qs, u"*Say this:*"_qs},
        {u"## **Lead with p < 0.05** and a*b"_qs, u"Lead with p < 0.05 and a*b"_qs},
        {u"1. **Open** with the outcome"_qs, u"1. Open with the outcome"_qs},
        {u"> Say it plainly"_qs, u"> Say it plainly"_qs},
    };
    for (const Case &c : cases) {
        const QString answer = c.firstLine + u"\n- First point\n\nThe detail."_qs;
        EXPECT_EQ(AdvisoryRender::parse(answer).headline, c.headline) << c.firstLine.toStdString();
        EXPECT_EQ(AdvisoryRender::copyText(answer, AdvisoryMode::whatShouldISay),
                  c.headline + u"\n- First point\n\nThe detail."_qs)
            << c.firstLine.toStdString();
        EXPECT_EQ(AdvisoryRender::copyText(answer, std::nullopt), c.headline + u"\n- First point\n\nThe detail."_qs)
            << c.firstLine.toStdString();
        // (A numbered first line settles only later: "1. " reads as a sentence's end.)
        if (!c.firstLine.startsWith(u"1."_qs)) {
            EXPECT_EQ(AdvisoryRender::settledHeadlinePrefix(c.firstLine + u"\nMore"_qs), c.headline)
                << c.firstLine.toStdString();
        }
    }
}

TEST(AdvisoryRenderTest, DocumentsAreNonGlanceableModesOrCode)
{
    struct Case
    {
        QString text;
        std::optional<AdvisoryMode> mode;
        bool expected;
    };
    const QList<Case> cases = {
        {u""_qs, AdvisoryMode::summary, false},
        {u"## Meeting Minutes"_qs, AdvisoryMode::summary, true},
        {u"1. Ask about budget"_qs, AdvisoryMode::followUp, true},
        {u"Insight"_qs, AdvisoryMode::realtime, true},
        {u"Analysis"_qs, AdvisoryMode::jobanalysis, true},
        {u"Say this.\n- a"_qs, AdvisoryMode::whatShouldISay, false},
        {u"Say this."_qs, std::nullopt, false},
        {u"Approach\n```python\nprint(1)\n```"_qs, AdvisoryMode::whatShouldISay, true},
        {u"```"_qs, std::nullopt, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AdvisoryRender::isDocument(c.text, c.mode), c.expected) << c.text.toStdString();
}

TEST(AdvisoryRenderTest, CopyTextIsPlainForGlanceableAnswers)
{
    struct Case
    {
        QString raw;
        std::optional<AdvisoryMode> mode;
        QString expected;
    };
    const QString answer = u"# **Lead with the 40% drop.**\n* first\n- second\n\nDetail line one.\n\nDetail two."_qs;
    const QList<Case> cases = {
        {answer, AdvisoryMode::whatShouldISay, u"Lead with the 40% drop.\n- first\n- second\n\nDetail line one.\n\nDetail two."_qs},
        {answer, std::nullopt, u"Lead with the 40% drop.\n- first\n- second\n\nDetail line one.\n\nDetail two."_qs},
        {answer, AdvisoryMode::summary, answer},
        {u"Code:\n```js\nx()\n```"_qs, AdvisoryMode::whatShouldISay, u"Code:\n```js\nx()\n```"_qs},
        {u"Just a headline"_qs, AdvisoryMode::whatShouldISay, u"Just a headline"_qs},
        // A headline made only of marks leaves the detail alone, without a gap.
        {u"**\n\nOnly detail"_qs, AdvisoryMode::whatShouldISay, u"Only detail"_qs},
        // Nothing survives parsing: the raw text is copied.
        {u"  **  "_qs, AdvisoryMode::whatShouldISay, u"  **  "_qs},
        {u""_qs, AdvisoryMode::whatShouldISay, u""_qs},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AdvisoryRender::copyText(c.raw, c.mode), c.expected) << c.raw.toStdString();
}
