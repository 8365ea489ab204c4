// Where new IM windows open: the home spot while it is free, else a step on from the last one, wrapping within the
// work area, never onto a window that stands there.
#include <gtest/gtest.h>

#include <vector>

#include "im/WindowSpots.h"

namespace {

const ScreenSpot HOME = {300, 300};
const ScreenArea SCREEN = {0, 0, 1024, 768};
const int WIDTH = 300, HEIGHT = 184, STEP = 24;

struct SpotCase {
    const char *Name;
    ScreenSpot Last;
    bool HasLast;
    std::vector<ScreenSpot> Taken;
    ScreenArea Work;
    ScreenSpot Expected;
};

const SpotCase SPOT_CASES[] = {
    {"HomeWhileFree", {348, 348}, true, {{324, 324}}, SCREEN, HOME},
    {"StepFromTheLastOpened", {324, 324}, true, {HOME, {324, 324}}, SCREEN, {348, 348}},
    {"StepFromHomeBeforeAnyWasOpened", {0, 0}, false, {HOME}, SCREEN, {324, 324}},
    {"OverTakenSpots", {300, 300}, true, {HOME, {324, 324}, {348, 348}}, SCREEN, {372, 372}},
    // 588 + 184 passes the bottom: back to the top edge, still a step to the right.
    {"WrapsAtTheBottom", {564, 564}, true, {HOME}, SCREEN, {588, 0}},
    {"WrapsAtTheRight", {710, 100}, true, {HOME}, SCREEN, {0, 124}},
    // A window that ends exactly on the edge still fits there.
    {"FitsRightUpToTheEdge", {700, 100}, true, {HOME}, SCREEN, {724, 124}},
    {"FitsDownToTheEdge", {100, 560}, true, {HOME}, SCREEN, {124, 584}},
    {"WithinAWorkAreaThatDoesNotStartAtZero", {740, 540}, true, {HOME}, {40, 30, 1024, 740}, {40, 30}},
    // Nowhere is free: the search ends all the same.
    {"ATinyAreaFullOfWindows", {0, 0}, true, {HOME, {0, 0}}, {0, 0, 300, 184}, {0, 0}},
};

class WindowSpots : public testing::TestWithParam<SpotCase> {};

TEST_P(WindowSpots, NewWindowSpot)
{
    const SpotCase &c = GetParam();
    ScreenSpot spot =
        NextWindowSpot(HOME, c.Last, c.HasLast, c.Taken.data(), c.Taken.size(), c.Work, WIDTH, HEIGHT, STEP);
    EXPECT_EQ(spot.X, c.Expected.X);
    EXPECT_EQ(spot.Y, c.Expected.Y);
}

INSTANTIATE_TEST_SUITE_P(Table, WindowSpots, testing::ValuesIn(SPOT_CASES),
                         [](const testing::TestParamInfo<SpotCase> &info) { return std::string(info.param.Name); });

// A window above the new one's spot (the buddy list, on top): the new window goes beside it where there is room.
struct ClearCase {
    const char *Name;
    ScreenArea Cover;
    ScreenSpot Expected;
};

const ClearCase CLEAR_CASES[] = {
    {"ApartStaysAtItsSpot", {700, 0, 850, 230}, HOME},
    {"ToTheRightOfTheList", {250, 250, 400, 480}, {400, 300}},
    {"BelowWhenTheRightHasNoRoom", {250, 250, 800, 480}, {300, 480}},
    {"ToTheLeftWhenNeitherRightNorBelow", {320, 100, 1000, 700}, {20, 300}},
    {"AboveWhenOnlyThatIsLeft", {0, 250, 1024, 768}, {300, 66}},
    {"WhereItWasWhenNoSideHasRoom", {0, 0, 1024, 768}, HOME},
};

class ClearOfCover : public testing::TestWithParam<ClearCase> {};

TEST_P(ClearOfCover, NewWindowBesideTheWindowAboveIt)
{
    const ClearCase &c = GetParam();
    ScreenSpot spot = ClearOf(HOME, WIDTH, HEIGHT, c.Cover, SCREEN);
    EXPECT_EQ(spot.X, c.Expected.X);
    EXPECT_EQ(spot.Y, c.Expected.Y);
}

// Windows opened one after another beside the list: none lands on the spot of one open already.
TEST(ClearSpots, EachNewWindowBesideTheListOnASpotOfItsOwn)
{
    const ScreenArea list = {250, 250, 400, 480};
    std::vector<ScreenSpot> open;
    ScreenSpot last = {0, 0};
    for (int i = 0; i < 6; ++i) {
        ScreenSpot spot = NextClearSpot(HOME, last, i > 0, open.data(), open.size(), SCREEN, WIDTH, HEIGHT, STEP, list);
        EXPECT_FALSE(spot.X < list.Right && list.Left < spot.X + WIDTH && spot.Y < list.Bottom &&
                     list.Top < spot.Y + HEIGHT)
            << i << ": " << spot.X << "," << spot.Y;
        for (const ScreenSpot &other : open)
            EXPECT_FALSE(other.X == spot.X && other.Y == spot.Y) << i << ": " << spot.X << "," << spot.Y;
        open.push_back(spot);
        last = spot;
    }
    EXPECT_EQ(open[0].X, 400);
    EXPECT_EQ(open[0].Y, 300);
}

INSTANTIATE_TEST_SUITE_P(Table, ClearOfCover, testing::ValuesIn(CLEAR_CASES),
                         [](const testing::TestParamInfo<ClearCase> &info) { return std::string(info.param.Name); });

} // namespace
