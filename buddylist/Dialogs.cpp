// The buddy list's small dialogs: adding buddies and groups, the help and version box, buddy notes, and the
// subclassed edit boxes that take Enter as OK and the clipboard keys.
#include <windows.h>
#include <stdlib.h>
#include <string.h>

#include "base/Controls.h"
#include "base/Module.h"
#include "base/Strings.h"
#include "base/WindowRecord.h"
#include "buddylist/BuddyList.h"
#include "buddylist/Dialogs.h"
#include "model/Model.h"
#include "model/Settings.h"
#include "res/resource.h"

uint32_t LastBuddyGroupIndex;

// The three modeless dialogs the buddy list's commands toggle; a dialog that closed itself may have left its
// handle behind.
static HWND AddBuddyDialog;
static HWND AddGroupDialog;
static HWND MoreDialog;

// Every subclassed box is a standard edit control, so one previous procedure serves them all.
static WNDPROC PreviousEditProc;

const int NOTE_LIMIT = 4095;

static const char NO_GROUP_YET[] = "Please create a group before adding a buddy.";
static const char BUDDY_TAKEN[] = "User already on list.";
static const char GROUP_TAKEN[] = "Group already on list.";
static const char NOTE_TOO_LONG[] = "Give your hard drive a break and keep notes to < 4095 characters.";
static const char NOTE_TOO_LONG_CAPTION[] = "That's a poo-poo move.";

static const char HELP_TEXT[] = "Chat buffer commands\r\n"
                                "--------------------\r\n"
                                "@who - Typing \"@who\" in the chat buffer will\r\n"
                                "cause Tolvaris to display a list\r\n"
                                "of online users from the buddy list.\r\n"
                                "@note <name> - Shows any notes you have on a\r\n"
                                "buddy.\r\n"
                                "\r\n"
                                "You can send out direct, protocol messages\r\n"
                                "with the ` key in IM windows as you could with\r\n"
                                " the client.";

static const char VERSION_TEXT[] = "Version: 2.0.5.2\r\n"
                                   "Buddy list, instant messages and file transfers for the Parlaxa proxy.\r\n"
                                   "Written and maintained by the Tolvaris developers.";

// ---- Edit boxes ----

// Each dialog starts in its edit box, which gets the dialogs' key handling.
static void PrepareEditBox(HWND dialog, int id)
{
    HWND edit = GetDlgItem(dialog, id);
    SetFocus(edit);
    PreviousEditProc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DialogEditProc)));
}

static LRESULT OnEditKeyDown(HWND edit, WPARAM key, LPARAM lParam)
{
    MSG message = {};
    message.hwnd = edit;
    message.message = WM_KEYDOWN;
    message.wParam = key;
    message.lParam = lParam;
    message.time = GetMessageTime();
    TranslateAcceleratorA(edit, Accelerators, &message);
    if (key == VK_RETURN) {
        HWND dialog = GetParent(edit);
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
        return 0;
    }
    return CallWindowProcA(PreviousEditProc, edit, WM_KEYDOWN, key, lParam);
}

LRESULT CALLBACK DialogEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (TakeEditKey(edit, message, wParam))
        return 0;
    switch (message) {
    case WM_KEYDOWN:
        return OnEditKeyDown(edit, wParam, lParam);
    case WM_KEYUP:
        if (wParam == VK_RETURN)
            return 0;
        break;
    case WM_CHAR:
        // No line break in the box and no beep: Enter has already become OK.
        if (wParam == '\r')
            return 0;
        break;
    }
    return CallWindowProcA(PreviousEditProc, edit, message, wParam, lParam);
}

// ---- Add Buddy ----

static void CloseAddBuddy(HWND dialog)
{
    DestroyWindow(dialog);
    AddBuddyDialog = nullptr;
}

static BOOL OnAddBuddyInit(HWND dialog)
{
    if (Groups.Count == 0) {
        MessageBoxA(dialog, NO_GROUP_YET, "Oops!", MB_OK | MB_ICONEXCLAMATION);
        CloseAddBuddy(dialog);
        return TRUE;
    }
    HWND combo = GetDlgItem(dialog, IDC_GROUP);
    for (ListNode<Group> *node = Groups.Head; node; node = node->Next)
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(node->Item->Name));
    if (LastBuddyGroupIndex >= Groups.Count)
        LastBuddyGroupIndex = 0;
    SendMessageA(combo, CB_SETCURSEL, LastBuddyGroupIndex, 0);
    PrepareEditBox(dialog, IDC_NAME);
    return FALSE;
}

static void OnAddBuddyOk(HWND dialog)
{
    LRESULT selection = SendDlgItemMessageA(dialog, IDC_GROUP, CB_GETCURSEL, 0, 0);
    if (selection == CB_ERR) {
        CloseAddBuddy(dialog);
        return;
    }
    // Null past the end of the list: AddBuddy then takes the first group.
    Group *group = Groups.ItemAt(static_cast<uint32_t>(selection));
    char name[NAME_LIMIT + 1];
    if (GetDlgItemTextA(dialog, IDC_NAME, name, sizeof name) == 0) {
        CloseAddBuddy(dialog);
        return;
    }
    if (!AddBuddy(name, group))
        MessageBoxA(dialog, BUDDY_TAKEN, "Whoops!", MB_OK | MB_ICONEXCLAMATION);
    else
        SaveDataFile();
    LastBuddyGroupIndex = static_cast<uint32_t>(selection);
    CloseAddBuddy(dialog);
}

INT_PTR CALLBACK AddBuddyDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnAddBuddyInit(dialog);
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            OnAddBuddyOk(dialog);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            CloseAddBuddy(dialog);
            return TRUE;
        }
        break;
    case WM_DESTROY:
        // Also when its owner, the list or an IM window, takes it along: the handle never outlives the dialog.
        if (AddBuddyDialog == dialog)
            AddBuddyDialog = nullptr;
        break;
    }
    return FALSE;
}

void OpenAddBuddyDialog(HWND owner, const char *name)
{
    if (AddBuddyDialog && IsWindow(AddBuddyDialog)) {
        SetFocus(GetDlgItem(AddBuddyDialog, IDC_NAME));
        return;
    }
    HWND dialog = CreateDialogParamA(ModuleInstance, MAKEINTRESOURCEA(IDD_ADD_BUDDY), owner, AddBuddyDlgProc, 0);
    // Without a group the dialog says so and closes itself while it is being created. That box is the only
    // message loop here: when the dialog stands, none has run, and owner and name are as the caller gave them.
    if (!dialog || !IsWindow(dialog))
        return;
    AddBuddyDialog = dialog;
    SetDlgItemTextA(dialog, IDC_NAME, name);
    SetWindowPos(dialog, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
}

// ---- Add Group ----

static void CloseAddGroup(HWND dialog)
{
    DestroyWindow(dialog);
    AddGroupDialog = nullptr;
}

static void OnAddGroupOk(HWND dialog)
{
    char name[NAME_LIMIT + 1];
    if (GetDlgItemTextA(dialog, IDC_NAME, name, sizeof name) > 0 && !AddGroup(name))
        MessageBoxA(dialog, GROUP_TAKEN, "Whoops!", MB_OK | MB_ICONEXCLAMATION);
    CloseAddGroup(dialog);
}

INT_PTR CALLBACK AddGroupDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        PrepareEditBox(dialog, IDC_NAME);
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            OnAddGroupOk(dialog);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            CloseAddGroup(dialog);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// ---- More... ----

INT_PTR CALLBACK MoreDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        SetDlgItemTextA(dialog, IDC_CHAT_COMMANDS, HELP_TEXT);
        SetDlgItemTextA(dialog, IDC_VERSION_NOTES, VERSION_TEXT);
        return FALSE;
    case WM_COMMAND:
        // The close box arrives as Cancel. MoreDialog keeps its stale handle; the toggle tests for a window.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            DestroyWindow(dialog);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// ---- Notes ----

static const char *AttachedName(HWND dialog)
{
    return RecordOf<const char>(dialog);
}

// Notes hold printable ASCII only: line breaks, tabs and bytes of other code pages become spaces.
static void MakePrintable(char *text)
{
    for (unsigned char *byte = reinterpret_cast<unsigned char *>(text); *byte; ++byte)
        if (*byte < 32 || *byte >= 128)
            *byte = ' ';
}

static void OnNoteOk(HWND dialog)
{
    HWND box = GetDlgItem(dialog, IDC_NOTE);
    int length = GetWindowTextLengthA(box);
    if (length > NOTE_LIMIT) {
        MessageBoxA(dialog, NOTE_TOO_LONG, NOTE_TOO_LONG_CAPTION, MB_OK);
        return;
    }
    const char *name = AttachedName(dialog);
    Buddy *buddy = name ? FindBuddy(name) : nullptr;
    if (buddy) {
        char *note = nullptr;
        if (length > 0) {
            note = static_cast<char *>(malloc(length + 1));
            // Without memory the old note stays, and the dialog with it.
            if (!note)
                return;
            GetWindowTextA(box, note, length + 1);
            MakePrintable(note);
        }
        SetBuddyNote(buddy, note);
    } else if (name) {
        PrintToClient({"\n([TL] \"", name, "\" is not on your buddy list!\n"});
    }
    DestroyWindow(dialog);
}

INT_PTR CALLBACK NoteDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        PrepareEditBox(dialog, IDC_NOTE);
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            OnNoteOk(dialog);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            DestroyWindow(dialog);
            return TRUE;
        }
        break;
    case WM_DESTROY:
        // The dialog owns the attached copy of the name, whatever ends it.
        free(const_cast<char *>(AttachedName(dialog)));
        UntieRecord(dialog);
        break;
    }
    return FALSE;
}

HWND OpenNoteDialog(const Buddy *buddy)
{
    HWND dialog = CreateDialogParamA(ModuleInstance, MAKEINTRESOURCEA(IDD_NOTE), BuddyListWindow, NoteDlgProc, 0);
    if (!dialog)
        return nullptr;
    TieRecord(dialog, CopyString(buddy->Name));
    if (char *title = JoinStrings({"Set note for ", buddy->Name, "."})) {
        SetWindowTextA(dialog, title);
        free(title);
    }
    SetDlgItemTextA(dialog, IDC_NOTE, buddy->Note ? buddy->Note : "");
    ShowWindow(dialog, SW_SHOWNORMAL);
    return dialog;
}

// A dialog that closed itself may have left its handle behind, so the test is for a live window.
static void ToggleDialog(HWND &dialog, int resource, DLGPROC procedure)
{
    if (dialog && IsWindow(dialog)) {
        DestroyWindow(dialog);
        dialog = nullptr;
        return;
    }
    dialog = CreateDialogParamA(ModuleInstance, MAKEINTRESOURCEA(resource), BuddyListWindow, procedure, 0);
    // The Add Buddy dialog closes itself during creation when there is no group to add to.
    if (dialog && IsWindow(dialog))
        SetWindowPos(dialog, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    else
        dialog = nullptr;
}

void ToggleAddBuddyDialog()
{
    ToggleDialog(AddBuddyDialog, IDD_ADD_BUDDY, AddBuddyDlgProc);
}

void ToggleAddGroupDialog()
{
    ToggleDialog(AddGroupDialog, IDD_ADD_GROUP, AddGroupDlgProc);
}

void ToggleMoreDialog()
{
    ToggleDialog(MoreDialog, IDD_MORE, MoreDlgProc);
}
