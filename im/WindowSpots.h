// Where a new IM window opens: at its home spot while that is free, else a step down and right from the last one
// opened, wrapping within the work area, so that no two new windows stand on one spot.
#pragma once

#include <stddef.h>

struct ScreenSpot {
    int X, Y;
};

struct ScreenArea {
    int Left, Top, Right, Bottom;
};

// home: the first window's spot; last: the spot of the last window opened (hasLast false before the first);
// taken: the top-left corners of the windows open now. A window width by height must fit in work from its spot;
// a spot that would leave the work area starts again at its left or top edge.
ScreenSpot NextWindowSpot(ScreenSpot home, ScreenSpot last, bool hasLast, const ScreenSpot *taken, size_t count,
                          ScreenArea work, int width, int height, int step);

// A window width by height at spot, moved clear of cover (a window that stands above it): to cover's right, else
// below it, else to its left, else above it, the first that lies in work; spot itself when it does not meet cover
// or when no side has room.
ScreenSpot ClearOf(ScreenSpot spot, int width, int height, ScreenArea cover, ScreenArea work);
// NextWindowSpot for a window that must also stand clear of cover: a spot that ClearOf moves onto an open window
// counts as taken, and the search goes on from it.
ScreenSpot NextClearSpot(ScreenSpot home, ScreenSpot last, bool hasLast, const ScreenSpot *taken, size_t count,
                         ScreenArea work, int width, int height, int step, ScreenArea cover);
