#include "PasteLimitedTextEdit.h"

#include "PrepFixture.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>

#include <functional>

namespace {

// Lines of a report, `lines` of them.
QString reportLines(int lines)
{
    QString text;
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("Finding %1: access reviews ran late in the quarter\n").arg(i);
    return text;
}

} // namespace

// The editor keeps the text it shows edit by edit, for whoever reads it
// without copying the document: after every way of editing it is what
// toPlainText() gives, and each edit says so once.
TEST(PasteLimitedTextEdit, KeepsItsTextAsTheDocumentHasItAfterEveryEdit)
{
    PasteLimitedTextEdit edit;
    edit.resize(400, 200);
    edit.show();
    edit.setFocus();
    edit.showText(QStringLiteral("Lead the security team\r\nOwn the roadmap\u00A0today"));
    // Given with CR LF and a no-break space, it holds them as the document does.
    EXPECT_EQ(edit.text(), edit.toPlainText());
    EXPECT_EQ(edit.text(), QStringLiteral("Lead the security team\nOwn the roadmap today"));

    QSignalSpy edited(&edit, &PasteLimitedTextEdit::textEdited);
    const struct
    {
        const char *name;
        std::function<void()> edit;
    } edits[] = {
        {"typed at the end", [&] { edit.moveCursor(QTextCursor::End); QTest::keyClicks(&edit, QStringLiteral(" now")); }},
        {"a new line", [&] { QTest::keyClick(&edit, Qt::Key_Return); }},
        {"a line break within the paragraph", [&] { QTest::keyClick(&edit, Qt::Key_Return, Qt::ShiftModifier); }},
        {"typed in the middle", [&] { edit.moveCursor(QTextCursor::Start); QTest::keyClicks(&edit, QStringLiteral("We ")); }},
        {"two paragraphs joined", [&] {
             edit.moveCursor(QTextCursor::Start);
             edit.moveCursor(QTextCursor::Down);
             edit.moveCursor(QTextCursor::StartOfBlock);
             QTest::keyClick(&edit, Qt::Key_Backspace);
         }},
        {"a selection across lines deleted", [&] {
             QTextCursor cursor = edit.textCursor();
             cursor.setPosition(5);
             cursor.setPosition(30, QTextCursor::KeepAnchor);
             edit.setTextCursor(cursor);
             QTest::keyClick(&edit, Qt::Key_Delete);
         }},
        {"a paste of lines with CR LF and no-break spaces", [&] {
             QGuiApplication::clipboard()->setText(QStringLiteral("one\r\ntwo\u00A0three\rfour\u2029five"));
             edit.paste();
         }},
        {"undone", [&] { edit.undo(); }},
        {"redone", [&] { edit.redo(); }},
        {"everything replaced by typing", [&] { edit.selectAll(); QTest::keyClicks(&edit, QStringLiteral("x")); }},
        {"set whole by code", [&] { edit.setPlainText(QStringLiteral("a\nb\u2028c")); }},
        {"cleared", [&] { edit.clear(); }},
    };
    for (const auto &step : edits) {
        SCOPED_TRACE(step.name);
        edited.clear();
        step.edit();
        EXPECT_EQ(edit.text().toStdString(), edit.toPlainText().toStdString());
        EXPECT_GE(edited.count(), 1);
    }
}

// A long text goes in a piece at a time, read-only meanwhile, and nothing of
// it counts as typed; once in, the editor holds all of it, editable, with
// nothing to undo, its cursor at the start. A newer text given meanwhile
// takes the older one's place.
TEST(PasteLimitedTextEdit, ALongTextGoesInPieceByPiece)
{
    PasteLimitedTextEdit edit;
    edit.resize(400, 200);
    edit.show();
    edit.showText(QStringLiteral("A draft"));
    QTest::keyClicks(&edit, QStringLiteral("!"));
    const QString first = reportLines(20000);
    const QString second = QStringLiteral("Newer\n") + reportLines(12000);
    QSignalSpy edited(&edit, &PasteLimitedTextEdit::textEdited);
    QSignalSpy finished(&edit, &PasteLimitedTextEdit::fillFinished);

    edit.showText(first);
    EXPECT_TRUE(edit.isFilling());
    EXPECT_TRUE(edit.isReadOnly());
    // Part of the way in, the newer text comes.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return edit.document()->blockCount() > 100 || !edit.isFilling(); }));
    edit.showText(second);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !edit.isFilling(); }, std::chrono::seconds(30)));

    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(edited.count(), 0) << "a text given is not the user's typing";
    EXPECT_EQ(edit.text(), second);
    EXPECT_EQ(edit.toPlainText(), second);
    EXPECT_FALSE(edit.isReadOnly());
    EXPECT_FALSE(edit.document()->isUndoAvailable());
    EXPECT_EQ(edit.textCursor().position(), 0);
    // The same text again changes nothing.
    edit.showText(second);
    EXPECT_FALSE(edit.isFilling());
    // And the user types into it as into any text.
    edit.moveCursor(QTextCursor::End);
    QTest::keyClicks(&edit, QStringLiteral("Signed"));
    EXPECT_EQ(edit.text(), second + QStringLiteral("Signed"));
    EXPECT_EQ(edited.count(), 6);
}
