// Screen scale of the module's windows.
#include <windows.h>

#include "base/Dpi.h"

int DpiOf(HDC dc)
{
    int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 0;
    return dpi > 0 ? dpi : BASE_DPI;
}

int DpiGet(HWND window)
{
    HDC dc = GetDC(window);
    int dpi = DpiOf(dc);
    if (dc)
        ReleaseDC(window, dc);
    return dpi;
}

int DpiScale(int dpi, int value)
{
    // MulDiv rounds to the nearest pixel: at 120 DPI a value of 5 (6.25) becomes 6 and 14 (17.5)
    // becomes 18.
    return dpi == BASE_DPI ? value : MulDiv(value, dpi, BASE_DPI);
}
