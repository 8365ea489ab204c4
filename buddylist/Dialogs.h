// The buddy list's small dialogs: Add Buddy, Add Group, More... and the note dialog, and their edit boxes.
#pragma once

#include <windows.h>
#include <stdint.h>

struct Buddy;

// The position in Groups of the group chosen at the last OK of the Add Buddy dialog; 0 at load, not stored.
extern uint32_t LastBuddyGroupIndex;

// The buddy list's commands: each opens its dialog beside the list, or closes it without applying anything when
// it is open.
void ToggleAddBuddyDialog();
void ToggleAddGroupDialog();
void ToggleMoreDialog();

// The IDD_ADD_BUDDY dialog. Its handle is AddBuddyDialog, whoever opened it; it clears that handle when it is
// destroyed.
INT_PTR CALLBACK AddBuddyDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The IDD_ADD_GROUP dialog, handle AddGroupDialog, cleared when it closes itself.
INT_PTR CALLBACK AddGroupDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The IDD_MORE dialog, handle MoreDialog, which it leaves as it is when it closes itself.
INT_PTR CALLBACK MoreDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The IDD_NOTE dialog. Its user data is a heap copy of the buddy's name, which the dialog frees when it is
// destroyed.
INT_PTR CALLBACK NoteDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Enter acts as the dialog's OK; Ctrl+C, Ctrl+V and Ctrl+Z come through accelerator table IDA_EDIT_KEYS.
LRESULT CALLBACK DialogEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam);

// Opens a further note dialog for the buddy, owned by the buddy list window: titled after the buddy, with its
// note in the box. No handle is kept anywhere; the dialog refers to its buddy by name only.
HWND OpenNoteDialog(const Buddy *buddy);
