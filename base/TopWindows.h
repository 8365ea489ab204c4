// What every top-level window of the module does alike: going topmost and back, and flashing for attention.
#pragma once

#include <windows.h>

// Makes window topmost or ordinary again, the windows it owns (its tooltips, its dialogs) with it; nothing for
// null or a window that is gone.
void SetTopmost(HWND window, bool topmost);
// Flashes window's caption and taskbar button until it comes to the foreground, as IM and transfer windows do.
void FlashUntilForeground(HWND window);
// The screen's work area (without the taskbar), or the whole screen when the system cannot tell.
RECT WorkArea();
// The work area and the whole area of the monitor that place lies on most, or of the nearest one when it lies on
// none.
struct MonitorAreas {
    RECT Work;
    RECT Whole;
};
MonitorAreas MonitorAreasOf(const RECT &place);
