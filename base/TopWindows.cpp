// What every top-level window of the module does alike: going topmost and back, and flashing for attention.
#include <windows.h>

#include "base/TopWindows.h"

namespace {

// How often a window that wants the user's attention flashes before it stays lit.
const UINT FLASH_COUNT = 25;

// The windows a window owns (its tooltips, its dialogs), as many as fit.
struct OwnedWindows {
    HWND Owner;
    HWND Windows[32];
    int Count;
};

BOOL CALLBACK CollectOwned(HWND window, LPARAM param)
{
    OwnedWindows *owned = reinterpret_cast<OwnedWindows *>(param);
    if (GetWindow(window, GW_OWNER) == owned->Owner && owned->Count < 32)
        owned->Windows[owned->Count++] = window;
    return TRUE;
}

const UINT KEEP_PLACE = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;

} // namespace

void FlashUntilForeground(HWND window)
{
    FLASHWINFO flash = {sizeof flash, window, FLASHW_ALL | FLASHW_TIMERNOFG, FLASH_COUNT, 0};
    FlashWindowEx(&flash);
}

// Wine places a window that is made topmost right below the windows it owns, and there it stays an ordinary
// window unless another topmost window happens to follow. The owned windows are let go of for the move and
// given back afterwards, topmost like their owner, as Windows itself makes them. Made ordinary again, the owner
// leaves them topmost under Wine, and an owned window made ordinary while it has its owner is kept above it, among
// the topmost ones. So they are let go of again, made ordinary after their owner, and given back.
void SetTopmost(HWND window, bool topmost)
{
    if (!window || !IsWindow(window))
        return;
    OwnedWindows owned = {window, {}, 0};
    EnumWindows(CollectOwned, reinterpret_cast<LPARAM>(&owned));
    for (int i = 0; i < owned.Count; ++i)
        SetWindowLongPtrA(owned.Windows[i], GWLP_HWNDPARENT, 0);
    if (topmost) {
        SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, KEEP_PLACE);
        for (int i = 0; i < owned.Count; ++i) {
            SetWindowLongPtrA(owned.Windows[i], GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(window));
            SetWindowPos(owned.Windows[i], HWND_TOPMOST, 0, 0, 0, 0, KEEP_PLACE);
        }
        return;
    }
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, KEEP_PLACE);
    for (int i = 0; i < owned.Count; ++i) {
        SetWindowPos(owned.Windows[i], HWND_NOTOPMOST, 0, 0, 0, 0, KEEP_PLACE);
        SetWindowLongPtrA(owned.Windows[i], GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(window));
    }
}

RECT WorkArea()
{
    RECT work;
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0))
        work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return work;
}

MonitorAreas MonitorAreasOf(const RECT &place)
{
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    HMONITOR monitor = MonitorFromRect(&place, MONITOR_DEFAULTTONEAREST);
    if (monitor && GetMonitorInfoA(monitor, &info))
        return {info.rcWork, info.rcMonitor};
    return {WorkArea(), {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}};
}
