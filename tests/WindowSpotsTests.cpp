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

} // namespace
