// Screen scale: the layout tables keep their 96-DPI pixels, and every size and place passes through DpiScale for
// the window it belongs to. At 96 DPI the scale is the identity.
#pragma once

#include <windows.h>

const int BASE_DPI = 96;

// The DPI of the window's device context (the screen's for null), read once when a window is made and kept in
// its record; BASE_DPI when it cannot be read.
int DpiGet(HWND window);
// The DPI of a device context.
int DpiOf(HDC dc);
// value, given at 96 DPI, at dpi.
int DpiScale(int dpi, int value);
