// The control font, tooltips on controls and the clipboard keys in edit boxes, as every window and dialog of the
// module sets them up.
#include <windows.h>
#include <commctrl.h>
#include <string.h>

#include "base/Controls.h"
#include "base/Module.h"
#include "res/resource.h"

HFONT ControlFont;

static int CALLBACK TakeFirstArial(const LOGFONTA *reported, const TEXTMETRICA *, DWORD, LPARAM result)
{
    LOGFONTA font = *reported;
    font.lfHeight = 14;
    font.lfWidth = 5;
    font.lfItalic = FALSE;
    font.lfUnderline = FALSE;
    font.lfStrikeOut = FALSE;
    *reinterpret_cast<HFONT *>(result) = CreateFontIndirectA(&font);
    return 0; // the first family is enough
}

HFONT MakeControlFont(HDC dc)
{
    HFONT font = nullptr;
    if (!dc)
        return nullptr;
    LOGFONTA wanted = {};
    wanted.lfCharSet = ANSI_CHARSET;
    strcpy(wanted.lfFaceName, "Arial");
    EnumFontFamiliesExA(dc, &wanted, TakeFirstArial, reinterpret_cast<LPARAM>(&font), 0);
    return font;
}

void LoadControlFont(HDC dc)
{
    ControlFont = MakeControlFont(dc);
}

void ReleaseControlFont()
{
    if (ControlFont)
        DeleteObject(ControlFont);
    ControlFont = nullptr;
}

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
// How often a window that wants the user's attention flashes before it stays lit.
const UINT FLASH_COUNT = 25;

// The control characters that Ctrl+C, Ctrl+V and Ctrl+Z type.
bool IsEditKeyCharacter(WPARAM character)
{
    return character == 0x03 || character == 0x16 || character == 0x1A;
}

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
