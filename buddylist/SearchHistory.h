// Search History: the buddy list's window that searches every whisper log in the log directory.
#pragma once

#include <windows.h>

// Opens the window beside the buddy list, or brings the open one forward; either way its text box gets the focus.
void OpenSearchHistory();
// The IDD_SEARCH_HISTORY dialog. Its search lives in a record of its own (the dialog's user data), made when the
// dialog is created and freed when it is destroyed.
INT_PTR CALLBACK SearchHistoryDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
