// The transfer windows, one per transfer: the only code that sets their texts and controls, and the Existing
// File dialog.
#pragma once

#include <windows.h>
#include <stdint.h>

struct Transfer;

// Creates the IDD_TRANSFER dialog for the transfer, hidden, with the record as its user data: captioned for the
// peer in the transfer's direction, naming the file, with its first counters.
HWND CreateTransferWindow(Transfer *transfer, const char *peerName, const char *fileTitle);
// Places the window (275, 275 sending, 250, 250 receiving) and shows it, topmost when TransfersOnTop is set.
void ShowTransferWindow(Transfer *transfer);
// The bar and the counters as the record stands, only what changed, painted at once.
void ShowTransferProgress(Transfer *transfer);
// The bytes done as the transfer starts (a resumed download starts past 0).
void ShowTransferStartBytes(Transfer *transfer);
void ShowTransferSpeed(Transfer *transfer, uint32_t bytesPerSecond);
// The window's texts at the end of a transfer; speed null leaves the speed as it is.
void ShowTransferEnded(Transfer *transfer, const char *title, const char *speed);
// The end of a download, with its Open File button made usable.
void ShowDownloadFinished(Transfer *transfer);
// The end of an offer the peer declined; the window flashes until the user looks at it.
void ShowTransferDeclined(Transfer *transfer);
// The settings dialog's transfer option: every open transfer window, both directions, made topmost or ordinary
// again.
void SetTransferWindowsOnTop(bool onTop);
// Opens the folder of the file at widePath in Explorer with the file selected; a box owned by owner, naming
// shownPath, when the shell cannot.
void ShowFileInFolder(HWND owner, const wchar_t *widePath, const char *shownPath);
// Runs the IDD_EXISTING_FILE dialog and returns the button chosen: one of the IDC_EXISTING_ ids.
int AskAboutExistingFile();
INT_PTR CALLBACK TransferDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ExistingFileDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
