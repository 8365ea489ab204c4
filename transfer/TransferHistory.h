// The transfer history: a row for every transfer that ends and every offer declined, on either side, and the
// Transfers window that lists them, newest first.
#pragma once

#include <windows.h>

#include "transfer/TransferRows.h"

struct Transfer;

// Read anywhere; changed only by TransferHistory.cpp.
extern TransferHistory TransferRecords;

// The transfer has ended as outcome says (why: what the user was told, or null).
void RecordTransferEnd(const Transfer *transfer, TransferOutcome outcome, const char *why);
// The transfer is being released before it ended: the user closed its window, or the module is unloading.
void RecordTransferDropped(const Transfer *transfer);
// An offer from the player (game form) was declined with the decline line; why is null when the user chose to.
void RecordOfferDeclined(const char *name, const char *file, const char *why);

// Called after every row added, so that the history reaches the disk soon; null for none.
void SetTransferHistoryChanged(void (*changed)());

// The Transfers window, owned by owner: opened, or closed again when it is open.
void ToggleTransferHistory(HWND owner);
// At unload: the window closed and every row released.
void ReleaseTransferHistory();
INT_PTR CALLBACK TransferHistoryDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
