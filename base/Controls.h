// What the module's windows and dialogs share for their controls: the control font, tooltips, and the clipboard
// keys that the accelerator table IDA_EDIT_KEYS brings to edit boxes.
#pragma once

#include <windows.h>

// The font of the module's controls, made at load and released at unload; null without an "Arial" family, when
// every control keeps the system font.
extern HFONT ControlFont;
// Finds the "Arial" family on dc and makes the 14 by 5 control font; null when there is none.
HFONT MakeControlFont(HDC dc);
// At load: ControlFont, found on dc.
void LoadControlFont(HDC dc);
// At unload, after every window that uses it has gone.
void ReleaseControlFont();

// A tooltip window owned by owner, which destroys it with itself; null when none can be made.
HWND CreateToolTips(HWND owner);
// Registers control, a child of owner, with tips: text shows while the mouse rests on it.
void AddToolTip(HWND tips, HWND owner, HWND control, const char *text);
// Carries out a command of IDA_EDIT_KEYS on an edit box: Ctrl+C copies, Ctrl+V pastes, Ctrl+Z undoes. False for any
// other command, Ctrl+X among them, which the box's own handling keeps.
bool RunEditAccelerator(HWND edit, WORD command);
// For the subclass procedure of an edit box that uses IDA_EDIT_KEYS: true when message is a clipboard key, carried
// out (the accelerator's WM_COMMAND) or dropped (the control character the same keys type, on which the box would
// act a second time: a second paste, an undo that undoes itself); such a message must not reach the box.
bool TakeEditKey(HWND edit, UINT message, WPARAM wParam);
// Makes window topmost or ordinary again, the windows it owns (its tooltips, its dialogs) with it; nothing for
// null or a window that is gone.
void SetTopmost(HWND window, bool topmost);
// Flashes window's caption and taskbar button until it comes to the foreground, as IM and transfer windows do.
void FlashUntilForeground(HWND window);
