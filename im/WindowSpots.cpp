// Where a new IM window opens: at its home spot while that is free, else a step down and right from the last one
// opened, wrapping within the work area.
#include "im/WindowSpots.h"

#include <vector>

namespace {

bool IsTaken(ScreenSpot spot, const ScreenSpot *taken, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (taken[i].X == spot.X && taken[i].Y == spot.Y)
            return true;
    return false;
}

ScreenSpot StepFrom(ScreenSpot spot, ScreenArea work, int width, int height, int step)
{
    ScreenSpot next = {spot.X + step, spot.Y + step};
    if (next.X + width > work.Right || next.X < work.Left)
        next.X = work.Left;
    if (next.Y + height > work.Bottom || next.Y < work.Top)
        next.Y = work.Top;
    return next;
}

} // namespace

ScreenSpot NextWindowSpot(ScreenSpot home, ScreenSpot last, bool hasLast, const ScreenSpot *taken, size_t count,
                          ScreenArea work, int width, int height, int step)
{
    if (!IsTaken(home, taken, count))
        return home;
    ScreenSpot spot = StepFrom(hasLast ? last : home, work, width, height, step);
    // Each open window holds one spot, so among count + 1 different spots one is free; a work area too small to
    // give that many ends the search where it stands.
    for (size_t tries = 0; tries <= count && IsTaken(spot, taken, count); ++tries)
        spot = StepFrom(spot, work, width, height, step);
    return spot;
}

namespace {

bool Meets(ScreenSpot spot, int width, int height, ScreenArea area)
{
    return spot.X < area.Right && area.Left < spot.X + width && spot.Y < area.Bottom && area.Top < spot.Y + height;
}

bool Inside(ScreenSpot spot, int width, int height, ScreenArea work)
{
    return spot.X >= work.Left && spot.Y >= work.Top && spot.X + width <= work.Right && spot.Y + height <= work.Bottom;
}

} // namespace

ScreenSpot ClearOf(ScreenSpot spot, int width, int height, ScreenArea cover, ScreenArea work)
{
    if (!Meets(spot, width, height, cover))
        return spot;
    const ScreenSpot sides[] = {
        {cover.Right, spot.Y}, {spot.X, cover.Bottom}, {cover.Left - width, spot.Y}, {spot.X, cover.Top - height}};
    for (const ScreenSpot &side : sides)
        if (Inside(side, width, height, work))
            return side;
    return spot;
}

ScreenSpot NextClearSpot(ScreenSpot home, ScreenSpot last, bool hasLast, const ScreenSpot *taken, size_t count,
                         ScreenArea work, int width, int height, int step, ScreenArea cover)
{
    std::vector<ScreenSpot> held(taken, taken + count);
    ScreenSpot spot = home;
    // Each try holds one more spot, so a free one comes within the open windows and as many again.
    for (size_t tries = 0; tries <= 2 * count + 1; ++tries) {
        spot = NextWindowSpot(home, last, hasLast, held.data(), held.size(), work, width, height, step);
        ScreenSpot clear = ClearOf(spot, width, height, cover, work);
        if (!IsTaken(clear, taken, count))
            return clear;
        held.push_back(spot);
        last = spot;
        hasLast = true;
    }
    return spot;
}
