// The font of the module's controls, shared by the buddy list and the IM windows.
#pragma once

#include <windows.h>

// The font of the module's controls, made at load and released at unload; null without an "Arial" family, when
// every control keeps the system font.
extern HFONT ControlFont;
// At load: ControlFont, found on dc, 14 by 5 pixels at 96 DPI and in proportion at the DC's DPI.
void LoadControlFont(HDC dc);
// At unload, after every window that uses it has gone.
void ReleaseControlFont();
