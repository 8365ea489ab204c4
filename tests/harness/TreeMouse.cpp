// Mouse messages for a tree view, with a guard against the control's own wait for the mouse.
#include "harness/TreeMouse.h"

#include <string.h>

#include <gtest/gtest.h>

namespace harness {

namespace {

const UINT TICK_MS = 10;
const DWORD GUARD_MS = 5000;

// A button press under way: the message that ends the tree's wait for the mouse is posted only once the tree
// waits (it holds the capture then), so that it can never reach anything else, such as a menu the press opens.
struct Press {
    HWND Tree;
    UINT Ending;
    LPARAM EndingAt;
    bool Posted;
    DWORD Start;
    bool GaveUp;
};
Press *Current;

void CALLBACK EndTheWait(HWND, UINT, UINT_PTR, DWORD)
{
    if (!Current)
        return;
    if (!Current->Posted && GetCapture() == Current->Tree) {
        PostMessageA(Current->Tree, Current->Ending, 0, Current->EndingAt);
        Current->Posted = true;
    } else if (!Current->GaveUp && GetTickCount() - Current->Start > GUARD_MS && GetCapture() == Current->Tree) {
        Current->GaveUp = true;
        ReleaseCapture();
    }
}

LPARAM At(POINT point)
{
    return MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y));
}

// What is queued is handled first (focus and activation news among it), so that nothing takes the capture away
// while the tree waits.
void HandleQueued()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

void PressButton(HWND tree, UINT message, WPARAM wParam, POINT at, UINT ending, POINT endingAt)
{
    HandleQueued();
    Press press = {tree, ending, At(endingAt), false, GetTickCount(), false};
    Current = &press;
    UINT_PTR timer = SetTimer(nullptr, 0, TICK_MS, EndTheWait);
    SendMessageA(tree, message, wParam, At(at));
    KillTimer(nullptr, timer);
    Current = nullptr;
    if (press.GaveUp)
        ADD_FAILURE() << "the tree kept waiting for the mouse after message 0x" << std::hex << message;
}

} // namespace

POINT TreeItemPoint(HWND tree, HTREEITEM item)
{
    SendMessageA(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
    RECT label = {};
    memcpy(&label, &item, sizeof item); // the message reads the item from the rectangle
    if (!SendMessageA(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label)))
        return {-1, -1};
    return {(label.left + label.right) / 2, (label.top + label.bottom) / 2};
}

void TreeRightClick(HWND tree, POINT at)
{
    // A click activates the window clicked in; a popup menu of an inactive window misses the keys that pick
    // from it.
    SetActiveWindow(GetAncestor(tree, GA_ROOT));
    PressButton(tree, WM_RBUTTONDOWN, MK_RBUTTON, at, WM_RBUTTONUP, at);
}

void TreeStartDrag(HWND tree, POINT at, POINT to)
{
    PressButton(tree, WM_LBUTTONDOWN, MK_LBUTTON, at, WM_MOUSEMOVE, to);
}

void TreeMouseMove(HWND tree, POINT at)
{
    SendMessageA(tree, WM_MOUSEMOVE, MK_LBUTTON, At(at));
}

void TreeButtonUp(HWND tree, POINT at)
{
    SendMessageA(tree, WM_LBUTTONUP, 0, At(at));
}

void TreeDoubleClick(HWND tree, POINT at)
{
    SendMessageA(tree, WM_LBUTTONDBLCLK, MK_LBUTTON, At(at));
}

} // namespace harness
