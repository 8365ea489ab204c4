// The settings dialog: every option of Settings, the two polling delays and the whisper-log directory.
#pragma once

#include <windows.h>

// Opens IDD_SETTINGS owned by the buddy list window, or closes it without applying anything when it is open.
void ToggleSettingsDialog();
INT_PTR CALLBACK SettingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The ignored players' dialog, owned by the settings dialog (which takes it along when it closes); opened or
// closed again.
void ToggleIgnoredDialog(HWND owner);
