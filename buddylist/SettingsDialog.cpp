// The settings dialog: shows every option, checks the delays and the log directory, stores the options, brings
// the open windows in line with the three topmost options, saves and rebuilds the buddy tree.
#include <windows.h>
#include <shlobj.h>
#include <stdlib.h>
#include <string.h>

#include "base/Controls.h"
#include "base/Module.h"
#include "base/Strings.h"
#include "base/TopWindows.h"
#include "base/WidePaths.h"
#include "buddylist/BuddyList.h"
#include "buddylist/SettingsDialog.h"
#include "im/Im.h"
#include "model/DataCodec.h"
#include "model/Delays.h"
#include "model/Keeping.h"
#include "model/Settings.h"
#include "res/resource.h"
#include "transfer/TransferWindow.h"

namespace {

// The open dialog, or a handle that no longer names a window: the toggle asks whether it still does.
HWND SettingsDialog;

const char CAPTION_NOT_SO_FAST[] = "Not so fast.";
const char NAME_DELAY_TOO_LONG[] = "Please enter a delay between names that's 65536 or below.";
const char NO_LOG_DIRECTORY[] = "Please choose a logging directory.";
const char BROWSE_TITLE[] = "Pick a Logging Directory";
const char NAME_DELAY_TIP[] = "Delays from 32768 to 65536 ms are kept as 32767 ms.";

const uint32_t MAX_NAME_DELAY = 65536;
// The stored delay is a signed 16-bit value that the polling timer widens with its sign: larger delays that the
// check lets through are kept as the longest delay it can hold, never as a negative or zero one.
const int16_t LONGEST_NAME_DELAY = 32767;
// The longest folder the browser can give.
const int LOG_DIRECTORY_CHARS = 259;

// What OK does with a box: stores it straight, applies it to the open windows first (the three topmost
// options), or stores it while the dialog shows it only beside IDC_IM_POP_TO_FRONT.
enum BoxRole { STORED, ON_TOP, POP_FOCUS };

struct OptionBox {
    int Id;
    BYTE SettingsRecord::*Field;
    BoxRole Role;
};

// In the order in which the boxes are checked when the dialog opens.
const OptionBox OPTIONS[] = {
    {IDC_HIDE_OFFLINE_BUDDIES, &SettingsRecord::HideOfflineBuddies, STORED},
    {IDC_FORCE_REQUESTS_INTO_IMS, &SettingsRecord::ForceRequestsIntoIms, STORED},
    {IDC_HIDE_IM_WHISPERS, &SettingsRecord::HideImWhispers, STORED},
    {IDC_ONLINE_NOTIFICATIONS, &SettingsRecord::OnlineNotifications, STORED},
    {IDC_LOG_IM_WHISPERS, &SettingsRecord::LogImWhispers, STORED},
    {IDC_FORCE_WHISPERS_INTO_IMS, &SettingsRecord::ForceWhispersIntoIms, STORED},
    {IDC_BUDDY_LIST_ON_TOP, &SettingsRecord::BuddyListOnTop, ON_TOP},
    {IDC_IM_WINDOWS_ON_TOP, &SettingsRecord::ImWindowsOnTop, ON_TOP},
    {IDC_SORT_BY_STATUS, &SettingsRecord::SortByStatus, STORED},
    {IDC_IM_POP_TO_FRONT, &SettingsRecord::ImPopToFront, STORED},
    {IDC_AUTO_ACTIVATE, &SettingsRecord::AutoActivate, STORED},
    {IDC_TRANSFERS_ON_TOP, &SettingsRecord::TransfersOnTop, ON_TOP},
    {IDC_AUTO_DECLINE_TRANSFERS, &SettingsRecord::AutoDeclineTransfers, STORED},
    {IDC_HIDE_TRANSFER_TALK, &SettingsRecord::HideTransferTalk, STORED},
    {IDC_IM_POP_FOCUS, &SettingsRecord::ImPopFocus, POP_FOCUS},
};

DelayField ReadDelayBox(HWND dialog, int id, uint32_t *value)
{
    char text[DELAY_TEXT_LIMIT + 1] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return ReadDelay(text, value);
}

bool IsChecked(HWND dialog, int id)
{
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

void Check(HWND dialog, int id, bool checked)
{
    CheckDlgButton(dialog, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

void SetPopFocusAvailable(HWND dialog, bool available, bool checked)
{
    EnableWindow(GetDlgItem(dialog, IDC_IM_POP_FOCUS), available);
    Check(dialog, IDC_IM_POP_FOCUS, available && checked);
}

void InitSettingsDialog(HWND dialog)
{
    for (const OptionBox &box : OPTIONS)
        if (box.Role != POP_FOCUS && Settings.*box.Field == 1)
            Check(dialog, box.Id, true);
    SetPopFocusAvailable(dialog, Settings.ImPopToFront == 1, Settings.ImPopFocus == 1);
    Check(dialog, IDC_WHISPER_SOUND, SoundForNewWhispers());
    SetDlgItemInt(dialog, IDC_NAME_DELAY, static_cast<UINT>(static_cast<int32_t>(Settings.NameDelayMs)), FALSE);
    SetDlgItemInt(dialog, IDC_CYCLE_DELAY, Settings.CycleDelayMs, FALSE);
    if (Settings.LogDirectory)
        SetDlgItemTextA(dialog, IDC_LOG_DIRECTORY, Settings.LogDirectory);
}

// The template has no room to say what becomes of the longest name delays; a tip on the box says it. The tip
// window is the dialog's and goes with it.
void AddNameDelayTip(HWND dialog)
{
    if (HWND tips = CreateToolTips(dialog))
        AddToolTip(tips, dialog, GetDlgItem(dialog, IDC_NAME_DELAY), NAME_DELAY_TIP);
}

void OnPopToFrontClicked(HWND dialog)
{
    bool on = IsChecked(dialog, IDC_IM_POP_TO_FRONT);
    SetPopFocusAvailable(dialog, on, on && IsChecked(dialog, IDC_IM_POP_FOCUS));
}

void OnBrowse(HWND dialog)
{
    BROWSEINFOA browse = {};
    browse.hwndOwner = dialog;
    browse.pidlRoot = nullptr; // the desktop
    browse.lpszTitle = BROWSE_TITLE;
    LPITEMIDLIST chosen = SHBrowseForFolderA(&browse);
    if (!chosen)
        return;
    // MAX_PATH holds the 259 characters the data file keeps, and the zero. A folder named outside the code page
    // is kept by a path that reaches it (its short form).
    wchar_t wide[MAX_PATH];
    char path[MAX_PATH];
    bool found = SHGetPathFromIDListW(chosen, wide) ? ReachableAnsiPath(wide, path, sizeof path)
                                                    : SHGetPathFromIDListA(chosen, path) != FALSE;
    // The settings command may have closed the dialog while the browser was up.
    if (found && strlen(path) <= LOG_DIRECTORY_CHARS && IsWindow(dialog))
        SetDlgItemTextA(dialog, IDC_LOG_DIRECTORY, path);
    IMalloc *allocator = nullptr;
    if (SUCCEEDED(SHGetMalloc(&allocator)) && allocator) {
        allocator->Free(chosen);
        allocator->Release();
    }
}

// The windows change only when the option does: an option left as it was touches no window.
void ApplyTopmostOptions(HWND dialog)
{
    bool transfers = IsChecked(dialog, IDC_TRANSFERS_ON_TOP);
    if (transfers != (Settings.TransfersOnTop != 0)) {
        SetTransferWindowsOnTop(transfers);
    }
    SetOption(&SettingsRecord::TransfersOnTop, transfers);

    bool ims = IsChecked(dialog, IDC_IM_WINDOWS_ON_TOP);
    if (ims != (Settings.ImWindowsOnTop != 0))
        SetImWindowsOnTop(ims);
    SetOption(&SettingsRecord::ImWindowsOnTop, ims);

    bool list = IsChecked(dialog, IDC_BUDDY_LIST_ON_TOP);
    if (list != (Settings.BuddyListOnTop != 0))
        SetTopmost(BuddyListWindow, list);
    SetOption(&SettingsRecord::BuddyListOnTop, list);
}

void CloseSettingsDialog(HWND dialog)
{
    DestroyWindow(dialog);
    // Forgotten at once, so that a later handle of the same value cannot pass for the dialog.
    if (SettingsDialog == dialog)
        SettingsDialog = nullptr;
}

// Each failed check leaves the dialog open with what the user typed; what was stored before it stays stored.
void OnOk(HWND dialog)
{
    uint32_t nameDelay = 0;
    DelayField field = ReadDelayBox(dialog, IDC_NAME_DELAY, &nameDelay);
    if (field == DELAY_EMPTY)
        return;
    if (field == DELAY_TOO_LARGE || nameDelay > MAX_NAME_DELAY) {
        MessageBoxA(dialog, NAME_DELAY_TOO_LONG, CAPTION_NOT_SO_FAST, MB_OK);
        return;
    }
    SetNameDelay(nameDelay > static_cast<uint32_t>(LONGEST_NAME_DELAY) ? LONGEST_NAME_DELAY
                                                                       : static_cast<int16_t>(nameDelay));

    // As long as the data file reads back: the first value is the module's folder, which may be longer than any
    // folder the browser gives, and OK must not cut it.
    char directory[LOG_DIRECTORY_LIMIT + 1];
    if (GetDlgItemTextA(dialog, IDC_LOG_DIRECTORY, directory, sizeof directory) == 0) {
        MessageBoxA(dialog, NO_LOG_DIRECTORY, CAPTION_NOT_SO_FAST, MB_OK);
        return;
    }
    char *copy = CopyString(directory);
    if (copy)
        SetLogDirectory(copy);

    for (const OptionBox &box : OPTIONS)
        if (box.Role != ON_TOP)
            SetOption(box.Field, IsChecked(dialog, box.Id));
    ApplyTopmostOptions(dialog);
    // Kept beside the data file, not in it.
    SetSoundForNewWhispers(IsChecked(dialog, IDC_WHISPER_SOUND));

    uint32_t cycleDelay = 0;
    if (ReadDelayBox(dialog, IDC_CYCLE_DELAY, &cycleDelay) == DELAY_NUMBER)
        SetCycleDelay(cycleDelay);

    SaveDataFile();
    RebuildBuddyTree();
    CloseSettingsDialog(dialog);
}

} // namespace

INT_PTR CALLBACK SettingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED)
        return FALSE;
    switch (LOWORD(wParam)) {
    case IDOK:
        OnOk(dialog);
        return TRUE;
    case IDCANCEL:
        CloseSettingsDialog(dialog);
        return TRUE;
    case IDC_BROWSE_LOG_DIRECTORY:
        OnBrowse(dialog);
        return TRUE;
    case IDC_IM_POP_TO_FRONT:
        OnPopToFrontClicked(dialog);
        return TRUE;
    case IDC_SHOW_IGNORED:
        ToggleIgnoredDialog(dialog);
        return TRUE;
    }
    return FALSE;
}

void ToggleSettingsDialog()
{
    if (SettingsDialog && IsWindow(SettingsDialog)) {
        DestroyWindow(SettingsDialog);
        SettingsDialog = nullptr;
        return;
    }
    SettingsDialog = CreateDialogParamA(ModuleInstance, MAKEINTRESOURCEA(IDD_SETTINGS), BuddyListWindow,
                                        SettingsDialogProc, 0);
    if (!SettingsDialog)
        return;
    InitSettingsDialog(SettingsDialog);
    AddNameDelayTip(SettingsDialog);
    SetWindowPos(SettingsDialog, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
}
