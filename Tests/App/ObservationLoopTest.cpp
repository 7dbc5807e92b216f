#include "AppModel.h"
#include "ObservationLoop.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using TestEnvironment::waitUntil;

namespace {

// Turns of the event loop until nothing queued is left.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST(ObservationLoop, QuickChangesLeadToOneActionOnTheLatestValueAndAnEqualValueToNone)
{
    AppModel model;
    model.setPersistsChanges(false);
    QList<bool> seen;
    ObservationLoop loop([&] { seen.append(model.isClickThrough()); });
    loop.watch(&model, &AppModel::isClickThroughChanged);

    model.setIsClickThrough(true);
    model.setIsClickThrough(false);
    model.setIsClickThrough(true);
    EXPECT_TRUE(seen.isEmpty()) << "the action runs in a later turn, never inside the setter";
    ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty(); }));
    settle();
    EXPECT_EQ(seen, QList<bool>{true});

    model.setIsClickThrough(true); // no change
    settle();
    EXPECT_EQ(loop.actionCount(), 1);

    model.setIsClickThrough(false);
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen.last(), false);
}

TEST(ObservationLoop, ChangesMadeByTheActionItselfAreNotSeen)
{
    AppModel model;
    model.setPersistsChanges(false);
    int actions = 0;
    ObservationLoop loop([&] {
        ++actions;
        model.setIsClickThrough(!model.isClickThrough());
    });
    loop.watch(&model, &AppModel::isClickThroughChanged);
    model.setIsClickThrough(true);
    ASSERT_TRUE(waitUntil([&] { return actions == 1; }));
    settle();
    EXPECT_EQ(actions, 1);
    EXPECT_TRUE(loop.isArmed());
}
