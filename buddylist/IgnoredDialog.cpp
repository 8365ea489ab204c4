// The ignored players as the settings dialog lists them: each shown with spaces, Remove stops ignoring one.
#include <windows.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "base/Module.h"
#include "buddylist/SettingsDialog.h"
#include "im/Im.h"
#include "model/Keeping.h"
#include "model/Names.h"
#include "res/resource.h"

namespace {

// The open dialog, or a handle that no longer names a window.
HWND IgnoredDialog;

void FillIgnoredList(HWND dialog)
{
    HWND list = GetDlgItem(dialog, IDC_IGNORED_LIST);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (const std::string &name : IgnoredPlayers())
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(SpacedFormOf(name.c_str()).c_str()));
    // LB_RESETCONTENT drops the selection without sending LBN_SELCHANGE, so OnSelectionChanged
    // does not run and the button has to be disabled here.
    EnableWindow(GetDlgItem(dialog, IDC_IGNORED_REMOVE), FALSE);
}

void OnSelectionChanged(HWND dialog)
{
    LRESULT selected = SendDlgItemMessageA(dialog, IDC_IGNORED_LIST, LB_GETCURSEL, 0, 0);
    EnableWindow(GetDlgItem(dialog, IDC_IGNORED_REMOVE), selected != LB_ERR);
}

// Works from the text of the selected row, not its index, so the list box may order its rows
// differently from IgnoredPlayers(). The name handed on is therefore the spaced form.
void OnRemove(HWND dialog)
{
    HWND list = GetDlgItem(dialog, IDC_IGNORED_LIST);
    LRESULT selected = SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (selected == LB_ERR)
        return;
    LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(selected), 0);
    if (length == LB_ERR)
        return;
    // LB_GETTEXTLEN leaves out the terminating null that LB_GETTEXT writes: a row of 5 characters
    // needs 6 bytes.
    std::vector<char> name(static_cast<size_t>(length) + 1);
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(name.data()));
    SetIgnored(name.data(), false);
    // Called after SetIgnored, so that a handler that looks the player up finds the new state.
    if (PlayerIgnoredChanged)
        PlayerIgnoredChanged(name.data());
    FillIgnoredList(dialog);
}

void CloseIgnoredDialog(HWND dialog)
{
    DestroyWindow(dialog);
    if (IgnoredDialog == dialog)
        IgnoredDialog = nullptr;
}

INT_PTR CALLBACK IgnoredDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message != WM_COMMAND)
        return FALSE;
    switch (LOWORD(wParam)) {
    case IDC_IGNORED_LIST:
        if (HIWORD(wParam) == LBN_SELCHANGE)
            OnSelectionChanged(dialog);
        return TRUE;
    case IDC_IGNORED_REMOVE:
        OnRemove(dialog);
        return TRUE;
    case IDCANCEL:
        CloseIgnoredDialog(dialog);
        return TRUE;
    }
    return FALSE;
}

} // namespace

void ToggleIgnoredDialog(HWND owner)
{
    // A dialog destroyed along with its owner does not pass through CloseIgnoredDialog and leaves
    // its handle set, so the handle alone does not prove that it is open.
    if (IgnoredDialog && IsWindow(IgnoredDialog)) {
        CloseIgnoredDialog(IgnoredDialog);
        return;
    }
    IgnoredDialog = CreateDialogParamA(ModuleInstance, MAKEINTRESOURCEA(IDD_IGNORED), owner, IgnoredDialogProc, 0);
    if (!IgnoredDialog)
        return;
    // IgnoredDialogProc answers WM_COMMAND only and does nothing at WM_INITDIALOG, so the list is
    // filled here, before the dialog is shown.
    FillIgnoredList(IgnoredDialog);
    ShowWindow(IgnoredDialog, SW_SHOW);
}
