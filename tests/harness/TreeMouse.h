// Mouse messages for a tree view, sent to it as the system would deliver them.
#pragma once

#include <windows.h>
#include <commctrl.h>

namespace harness {

// A button going down makes the tree control wait for the mouse in a loop of its own, to tell a click from a
// drag; on a virtual display no real mouse would ever end it. Each helper that presses a button posts the
// message that ends that loop once the tree waits in it, and a guard releases the tree's capture (which also
// ends the loop) after a few seconds should it wait anyway, failing the test instead of hanging it.

// The middle of the item's label in the tree's client coordinates, after scrolling the item into view.
POINT TreeItemPoint(HWND tree, HTREEITEM item);
// Right button down (and up) at a point, the tree's window activated first as a click does: what opens a
// context menu.
void TreeRightClick(HWND tree, POINT at);
// Left button down at a point, then the mouse moved to another point further than the drag distance away:
// the tree reports the start of a drag to its parent. The button stays down.
void TreeStartDrag(HWND tree, POINT at, POINT to);
// With the left button down.
void TreeMouseMove(HWND tree, POINT at);
void TreeButtonUp(HWND tree, POINT at);
void TreeDoubleClick(HWND tree, POINT at);

} // namespace harness
