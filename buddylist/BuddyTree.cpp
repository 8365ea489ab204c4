// The buddy tree's subclass procedure. The tree's own mouse behaviour is not extended yet: every message goes
// to the tree's previous procedure as it is.
#include "buddylist/BuddyList.h"

LRESULT CALLBACK BuddyTreeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return CallWindowProcA(PreviousTreeProc, window, message, wParam, lParam);
}
