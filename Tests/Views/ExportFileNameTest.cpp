#include "MeetingExport.h"
#include "PrepExport.h"

#include <gtest/gtest.h>

// Both exports propose a file name from a title: the preparation export keeps
// 30 characters, the meeting export as many as a file name holds. Either way
// a long title ends on a whole word.
TEST(ExportFileNameTest, LongTitlesEndOnAWholeWord)
{
    const QString officer = QStringLiteral("Chief Information Security Officer, ");
    const QString office = QStringLiteral("Weekly sync with the Director's office about hiring ");
    const QString resume = QStringLiteral("Re\u0301sume\u0301 review, "); // combining accents: 19 UTF-8 bytes
    const struct
    {
        QString title;
        QString prep; // before "_prep.md"
        QString meeting; // before ".md"
    } cases[] = {
        // The room ends inside "Officer" (prep: "Off"; meeting: "Office").
        {QStringLiteral("Q3 ") + officer.repeated(8), QStringLiteral("Q3 Chief Information Security"),
         QStringLiteral("Q3 ") + officer.repeated(6) + QStringLiteral("Chief Information Security")},
        // "Director's" is one word; the meeting's room ends right after "about".
        {office.repeated(6), QStringLiteral("Weekly sync with the"),
         office.repeated(4) + QStringLiteral("Weekly sync with the Director's office about")},
        // A letter and its accent are one character, and "Résumé" one word.
        {resume.repeated(20), QStringLiteral("Re\u0301sume\u0301 review, Re\u0301sume\u0301 review,"),
         resume.repeated(12) + QStringLiteral("Re\u0301sume\u0301 review,")},
        // ":" stands for "-" before the cut, in both.
        {QStringLiteral("CISO:Acme Global Security Leadership ").repeated(8),
         QStringLiteral("CISO-Acme Global Security"),
         QStringLiteral("CISO-Acme Global Security Leadership ").repeated(6)
             + QStringLiteral("CISO-Acme Global Security")},
        // One word longer than the whole room is cut where it must be.
        {QStringLiteral("A").repeated(300), QStringLiteral("A").repeated(30), QStringLiteral("A").repeated(252)},
        // Ideographs break between each other.
        {QStringLiteral("\u4f1a\u8bae").repeated(100), QStringLiteral("\u4f1a\u8bae").repeated(15),
         QStringLiteral("\u4f1a\u8bae").repeated(42)},
        // Short titles stay whole.
        {QStringLiteral("Staff Engineer"), QStringLiteral("Staff Engineer"), QStringLiteral("Staff Engineer")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title.left(40).toStdString());
        EXPECT_EQ(PrepExport::sessionFileName(c.title), c.prep + QStringLiteral("_prep.md"));
        const QString meeting = MeetingExport::fileName(c.title);
        EXPECT_EQ(meeting, c.meeting + QStringLiteral(".md"));
        EXPECT_LE(meeting.toUtf8().size(), MeetingExport::MaxFileNameBytes);
    }
}
