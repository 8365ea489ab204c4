// What the module's windows and dialogs share for their controls: tooltips, the clipboard keys that the
// accelerator table IDA_EDIT_KEYS brings to edit boxes, the held-key test and the control characters by name.
#pragma once

#include <windows.h>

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
// True while key is held, as the message being handled saw it; the one way the module reads a held key.
bool KeyIsDown(int key);

// The characters WM_CHAR brings for keys held with Control, and Esc's.
const WPARAM CONTROL_C_CHARACTER = 0x03;
const WPARAM CONTROL_F_CHARACTER = 0x06;
const WPARAM CONTROL_V_CHARACTER = 0x16;
const WPARAM CONTROL_Z_CHARACTER = 0x1A;
const WPARAM ESCAPE_CHARACTER = 0x1B;
