// Tooltips on controls, the clipboard keys in edit boxes and the held-key test, as every window and dialog of the
// module uses them.
#include <windows.h>
#include <commctrl.h>

#include "base/Controls.h"
#include "base/Module.h"
#include "res/resource.h"

HWND CreateToolTips(HWND owner)
{
    return CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, owner, nullptr, ModuleInstance, nullptr);
}

void AddToolTip(HWND tips, HWND owner, HWND control, const char *text)
{
    TOOLINFOA tool = {};
    // The common controls without a manifest know only the shorter record.
    tool.cbSize = TTTOOLINFOA_V2_SIZE;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = owner;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = const_cast<char *>(text);
    SendMessageA(tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
}

namespace {

// The notification code of a WM_COMMAND that the accelerator table sent.
const WORD FROM_ACCELERATOR = 1;

// The control characters that Ctrl+C, Ctrl+V and Ctrl+Z type.
bool IsEditKeyCharacter(WPARAM character)
{
    return character == CONTROL_C_CHARACTER || character == CONTROL_V_CHARACTER || character == CONTROL_Z_CHARACTER;
}

} // namespace

bool RunEditAccelerator(HWND edit, WORD command)
{
    switch (command) {
    case IDK_COPY:
        SendMessageA(edit, WM_COPY, 0, 0);
        return true;
    case IDK_PASTE:
        SendMessageA(edit, WM_PASTE, 0, 0);
        return true;
    case IDK_UNDO:
        SendMessageA(edit, WM_UNDO, 0, 0);
        return true;
    }
    return false;
}

bool TakeEditKey(HWND edit, UINT message, WPARAM wParam)
{
    if (message == WM_CHAR)
        return IsEditKeyCharacter(wParam);
    if (message == WM_COMMAND)
        return HIWORD(wParam) == FROM_ACCELERATOR && RunEditAccelerator(edit, LOWORD(wParam));
    return false;
}

bool KeyIsDown(int key)
{
    return GetKeyState(key) < 0;
}
