#include "SpeakerNamingModel.h"
#include "TranscriptFeed.h"
#include "TranscriptWindowModel.h"
#include "TranscriptionManager.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

class TranscriptViewModelTest : public ::testing::Test
{
protected:
    TranscriptionManager manager;
};

TEST_F(TranscriptViewModelTest, TheWindowHoldsTheLastHundredLines)
{
    TranscriptWindowModel window(manager);
    EXPECT_EQ(window.rowCount(), 0);
    EXPECT_EQ(TranscriptWindowModel::bottomRow(0), std::nullopt);

    TranscriptFeed feed(manager);
    QSignalSpy changes(&window, &TranscriptWindowModel::transcriptChanged);
    for (int i = 1; i <= 250; ++i)
        feed.otherSays(QStringLiteral("line %1").arg(i));
    feed.settle();
    ASSERT_EQ(manager.transcriptLines().size(), 250);
    EXPECT_EQ(window.rowCount(), 100);
    EXPECT_EQ(window.data(window.index(0), TranscriptWindowModel::TextRole).toString(), QStringLiteral("line 151"));
    EXPECT_EQ(window.data(window.index(99), TranscriptWindowModel::TextRole).toString(), QStringLiteral("line 250"));
    EXPECT_EQ(window.data(window.index(99), TranscriptWindowModel::SpeakerRole).toString(), QStringLiteral("Participant"));
    EXPECT_FALSE(window.data(window.index(99), TranscriptWindowModel::IsSelfRole).toBool());
    EXPECT_FALSE(window.data(window.index(99), TranscriptWindowModel::TimeRole).toString().isEmpty());
    EXPECT_EQ(TranscriptWindowModel::bottomRow(250), 99);
    EXPECT_EQ(TranscriptWindowModel::bottomRow(7), 6);
    EXPECT_GE(changes.size(), 1);

    feed.userSays(QStringLiteral("my own words"));
    feed.settle();
    EXPECT_EQ(window.rowCount(), 100);
    EXPECT_EQ(window.data(window.index(99), TranscriptWindowModel::TextRole).toString(), QStringLiteral("my own words"));
    EXPECT_TRUE(window.data(window.index(99), TranscriptWindowModel::IsSelfRole).toBool());

    manager.clearTranscript();
    EXPECT_EQ(window.rowCount(), 0);
}

TEST(TranscriptFollowTest, FollowsWithinSixtyPointsOfTheEnd)
{
    struct Case {
        qreal offset, container, content;
        bool follows;
    };
    const Case cases[] = {{0, 300, 300, true},  {0, 300, 360, true},   {0, 300, 361, false},
                          {940, 300, 1300, true}, {939, 300, 1300, false}, {0, 300, 0, true}};
    for (const Case &c : cases)
        EXPECT_EQ(TranscriptWindowModel::reachesEnd(c.offset, c.container, c.content), c.follows)
            << c.offset << " " << c.container << " " << c.content;
}

TEST_F(TranscriptViewModelTest, NamingCommitsTrimmedNamesAndKeepsRefusedDrafts)
{
    TranscriptFeed feed(manager);
    feed.otherSays(QStringLiteral("Welcome."));
    feed.settle();
    SpeakerNamingModel naming(manager);
    ASSERT_EQ(naming.clusters().size(), 1);
    const SpeakerCluster cluster = naming.clusters().first();
    EXPECT_EQ(naming.placeholder(cluster), cluster.defaultLabel);
    EXPECT_EQ(naming.shownText(cluster), QString());

    // Only spaces: nothing happens, the draft stays.
    naming.setDraft(cluster.id, QStringLiteral("   "));
    naming.commit(cluster);
    EXPECT_TRUE(naming.hasDraft(cluster.id));
    EXPECT_TRUE(manager.speakerRegistry().names().isEmpty());

    // The user's own label is refused and stays in the field.
    naming.setDraft(cluster.id, manager.selfSpeakerLabel());
    naming.commit(cluster);
    EXPECT_EQ(naming.shownText(cluster), manager.selfSpeakerLabel());
    EXPECT_TRUE(manager.speakerRegistry().names().isEmpty());

    naming.setDraft(cluster.id, QStringLiteral("  Dana Smith \n"));
    naming.commit(cluster);
    EXPECT_FALSE(naming.hasDraft(cluster.id));
    EXPECT_EQ(naming.shownText(cluster), QStringLiteral("Dana Smith"));
    EXPECT_EQ(naming.placeholder(cluster), QStringLiteral("Dana Smith"));
    EXPECT_TRUE(manager.transcriptLines().last().contains(QStringLiteral("[Dana Smith] Welcome.")));
}

} // namespace
