#include "OverlayGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Screen = OverlayGeometry::Screen;

// Two screens side by side; each work area leaves a 30-pixel bar at the top.
const QList<Screen> twoScreens = {
    {QRectF(0, 0, 1440, 900), QRectF(0, 30, 1440, 870)},
    {QRectF(1440, 0, 1920, 1080), QRectF(1440, 30, 1920, 1050)},
};

void expectRect(const QRectF &actual, const QRectF &expected)
{
    EXPECT_DOUBLE_EQ(actual.x(), expected.x());
    EXPECT_DOUBLE_EQ(actual.y(), expected.y());
    EXPECT_DOUBLE_EQ(actual.width(), expected.width());
    EXPECT_DOUBLE_EQ(actual.height(), expected.height());
}

} // namespace

TEST(OverlayGeometry, ASavedFrameTooWideAndTooFlatIsClampedToLimitsThenToTheWorkArea)
{
    const QRectF saved(100, 100, 2000, 200);
    const auto visible = OverlayGeometry::visibleFrameNear(saved, twoScreens);
    ASSERT_TRUE(visible);
    const QSizeF size = OverlayGeometry::clampExpandedSize(saved.size(), visible);
    EXPECT_DOUBLE_EQ(size.width(), 1440);
    EXPECT_DOUBLE_EQ(size.height(), 300);
}

TEST(OverlayGeometry, TheWorkAreaIsThatOfTheScreenUnderTheTopEdgesCentre)
{
    // Top-edge centre on the second screen, though most of the frame is on the first.
    const QRectF frame(900, 100, 1200, 400);
    const auto visible = OverlayGeometry::visibleFrameNear(frame, twoScreens);
    ASSERT_TRUE(visible);
    expectRect(*visible, twoScreens[1].available);
    // Off every screen: the primary's work area; no screen at all: none.
    expectRect(*OverlayGeometry::visibleFrameNear(QRectF(-5000, -5000, 10, 10), twoScreens, 1), twoScreens[1].available);
    EXPECT_FALSE(OverlayGeometry::visibleFrameNear(frame, {}));
}

TEST(OverlayGeometry, ExpandingAPillAtTheTopOfTheScreenGrowsDownwardsAroundItsCentre)
{
    const QRectF pill(510, 30, 420, 64); // top edge on the work area's top
    const QRectF expanded = OverlayGeometry::frameFor(OverlayMode::expanded, pill, {700, 440},
                                                      OverlayGeometry::visibleFrameNear(pill, twoScreens));
    expectRect(expanded, QRectF(370, 30, 700, 440));
}

TEST(OverlayGeometry, AnExpandedFrameIsPushedBackInsideTheWorkAreaOnlyAsFarAsNeeded)
{
    struct Case
    {
        QRectF anchor;
        QRectF expected;
    };
    const Case cases[] = {
        {QRectF(-100, 100, 420, 64), QRectF(0, 100, 700, 440)},     // off the left edge
        {QRectF(1200, 100, 420, 64), QRectF(740, 100, 700, 440)},   // off the right edge of screen one
        {QRectF(300, 700, 420, 64), QRectF(160, 460, 700, 440)},    // would hang below the bottom
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(OverlayGeometry::toText(c.anchor).toStdString());
        const QRectF frame = OverlayGeometry::frameFor(OverlayMode::expanded, c.anchor, {700, 440},
                                                       OverlayGeometry::visibleFrameNear(c.anchor, twoScreens));
        expectRect(frame, c.expected);
    }
}

TEST(OverlayGeometry, ExpandThenCollapseRestoresThePillAndWithoutScreensNothingIsClamped)
{
    const QRectF pill(100, 200, 420, 64);
    const QRectF expanded = OverlayGeometry::frameFor(OverlayMode::expanded, pill, {800, 500}, std::nullopt);
    expectRect(expanded, QRectF(-90, 200, 800, 500));
    expectRect(OverlayGeometry::pillFrame(expanded, std::nullopt), pill);
}

TEST(OverlayGeometry, TheDefaultPlaceIsCentredSixtyAboveTheWorkAreasBottom)
{
    const QPointF origin = OverlayGeometry::defaultOrigin(twoScreens[1].available, {420, 64});
    EXPECT_DOUBLE_EQ(origin.x(), 1440 + (1920 - 420) / 2.0);
    EXPECT_DOUBLE_EQ(origin.y(), 1080 - 60 - 64);
}

TEST(OverlayGeometry, TheTextFormRoundTripsAndUnbelievableFramesCountAsNone)
{
    const QRectF frame(12.5, -40, 700, 440);
    EXPECT_EQ(OverlayGeometry::toText(frame), QStringLiteral("{{12.5, -40}, {700, 440}}"));
    expectRect(*OverlayGeometry::fromText(OverlayGeometry::toText(frame)), frame);
    expectRect(*OverlayGeometry::fromText(QStringLiteral(" {{1,2},{3,4}} ")), QRectF(1, 2, 3, 4));

    const char *rejected[] = {
        "", "garbage", "{{1, 2}, {3}}", "{{1, 2}, {3, 4}} trailing", "{{a, 2}, {3, 4}}",
        "{{nan, 2}, {700, 440}}", "{{0, 0}, {inf, 440}}", "{{0, 0}, {0, 440}}", "{{0, 0}, {700, -1}}",
        "{{1000001, 0}, {700, 440}}", "{{0, -1000001}, {700, 440}}", "{{0, 0}, {700, 1e7}}",
    };
    for (const char *text : rejected) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(OverlayGeometry::fromText(QString::fromLatin1(text)));
    }
}

TEST(OverlayGeometry, TheLegacyFrameFormReadsItsFirstFourNumbers)
{
    expectRect(*OverlayGeometry::fromLegacyText(QStringLiteral("10 20 700 440 0 0 1440 900")),
               QRectF(10, 20, 700, 440));
    EXPECT_FALSE(OverlayGeometry::fromLegacyText(QStringLiteral("10 20 700")));
    EXPECT_FALSE(OverlayGeometry::fromLegacyText(QStringLiteral("10 20 0 440")));
}
