// The settings dialog: every option of Settings, the two polling delays and the whisper-log directory.
#pragma once

#include <windows.h>

// Opens the IDD_SETTINGS dialog owned by the buddy list window, or closes it without applying anything when it
// is open.
void ToggleSettingsDialog();
INT_PTR CALLBACK SettingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
