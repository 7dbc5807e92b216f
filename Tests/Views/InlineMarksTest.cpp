#include "EmphasisMarkdown.h"
#include "InlineMarks.h"
#include "MarkdownDocument.h"
#include "MarkdownStyle.h"

#include <gtest/gtest.h>

#include <QTextCursor>
#include <QTextDocument>

namespace {

using Style = InlineMarks::Style;

struct Marked
{
    QString text;
    Style style;
};

// Ordinary lines of answers a model writes in a technical interview: what
// shows, and which parts show bold, italic or as code. Every character that
// is not one of Markdown's own marks shows.
struct Case
{
    const char *text;
    const char *plain;
    std::vector<Marked> marked;
};

const Case kCases[] = {
    {"**Situation:** checkout failed for 12% of users", "Situation: checkout failed for 12% of users",
     {{"Situation:", Style::bold}}},
    {"Wrap it in `useEffect` and return `Optional<User>`", "Wrap it in useEffect and return Optional<User>",
     {{"useEffect", Style::code}, {"Optional<User>", Style::code}}},
    {"It is *really* O(n*m*k), not O(n)", "It is really O(n*m*k), not O(n)", {{"really", Style::italic}}},
    {"Call __init__ on each snake_case_name", "Call __init__ on each snake_case_name", {}},
    {"Keep a<b and c>d, then **ship** it", "Keep a<b and c>d, then ship it", {{"ship", Style::bold}}},
    {"An _honest_ answer: 2**10 is 1024", "An honest answer: 2**10 is 1024", {{"honest", Style::italic}}},
    {"**Task:** use ``a ` b`` here", "Task: use a ` b here", {{"Task:", Style::bold}, {"a ` b", Style::code}}},
    {"**Bold with `code` inside**", "Bold with code inside", {{"Bold with code inside", Style::bold}, {"code", Style::code}}},
    {"Unpaired ** stays, as does a lone ` tick", "Unpaired ** stays, as does a lone ` tick", {}},
    {"Use \\*stars\\* literally", "Use *stars* literally", {}},
    {"`**not bold**` in code", "**not bold** in code", {{"**not bold**", Style::code}}},
    {"rows*cols*4 bytes <b>each</b>", "rows*cols*4 bytes <b>each</b>", {}},
};

std::vector<Marked> markedIn(const InlineMarks::Text &text)
{
    std::vector<Marked> marked;
    for (const InlineMarks::Span &span : text.spans)
        marked.push_back({text.plain.mid(span.start, span.length), span.style});
    return marked;
}

} // namespace

TEST(InlineMarksTest, ShowsWhatTheMarksMarkAndEveryOtherCharacter)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.text);
        const InlineMarks::Text text = InlineMarks::parse(QString::fromUtf8(c.text));
        EXPECT_EQ(text.plain, QString::fromUtf8(c.plain));
        const std::vector<Marked> marked = markedIn(text);
        ASSERT_EQ(marked.size(), c.marked.size());
        for (size_t i = 0; i < marked.size(); ++i) {
            EXPECT_EQ(marked[i].text, c.marked[i].text);
            EXPECT_EQ(marked[i].style, c.marked[i].style) << marked[i].text.toStdString();
        }
    }
}

// A mark never reaches across a line: each line keeps its own.
TEST(InlineMarksTest, MarksStayOnTheirLine)
{
    const InlineMarks::Text text = InlineMarks::parse(QStringLiteral("**open\nclose** and `a\nb`"));
    EXPECT_EQ(text.plain, QStringLiteral("**open\nclose** and `a\nb`"));
    EXPECT_TRUE(text.spans.isEmpty());
}

// The question card renders the same reading through the Markdown renderer:
// it shows what InlineMarks shows, each marked part in its style.
TEST(InlineMarksTest, TheQuestionCardsMarkdownShowsTheSameText)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.text);
        QTextDocument document;
        MarkdownDocument::render(&document, EmphasisMarkdown::fromText(QString::fromUtf8(c.text)),
                                 MarkdownStyle::detail());
        const InlineMarks::Text text = InlineMarks::parse(QString::fromUtf8(c.text));
        // The document ends its last paragraph with a line end of its own.
        ASSERT_EQ(document.toPlainText().trimmed(), text.plain);
        for (const InlineMarks::Span &span : text.spans) {
            for (qsizetype at = span.start; at < span.start + span.length; ++at) {
                QTextCursor cursor(&document);
                cursor.setPosition(int(at) + 1);
                const QTextCharFormat format = cursor.charFormat();
                switch (span.style) {
                case Style::bold:
                    EXPECT_GE(format.fontWeight(), QFont::Bold) << at;
                    break;
                case Style::italic:
                    EXPECT_TRUE(format.fontItalic()) << at;
                    break;
                case Style::code:
                    EXPECT_TRUE(format.fontFixedPitch()) << at;
                    break;
                }
            }
        }
    }
}
