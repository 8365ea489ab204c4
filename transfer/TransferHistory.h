// The transfer history: a row for every transfer that ends and every offer declined, on either side, kept in the
// keeping file, and the Transfers window that lists them, newest first.
#pragma once

#include <windows.h>

struct Transfer;

enum TransferOutcome { OUTCOME_FINISHED, OUTCOME_STOPPED, OUTCOME_DECLINED };

// The transfer has ended as outcome says (why: what the user was told, or null).
void RecordTransferEnd(const Transfer *transfer, TransferOutcome outcome, const char *why);
// The user closed the window of a transfer that had not ended. Nothing while the module stops: that row is made
// by RecordUnfinishedTransfers before the keeping file's last write.
void RecordTransferDropped(const Transfer *transfer);
// At unload, before the keeping file's last write: a row for every transfer that has not ended.
void RecordUnfinishedTransfers();
// An offer from the player (game form) was declined with the decline line; why is null when the user chose to.
void RecordOfferDeclined(const char *name, const char *file, const char *why);

// The Transfers window, owned by owner: opened, or closed again when it is open.
void ToggleTransferHistory(HWND owner);
// At unload: the window closed.
void CloseTransferHistory();
INT_PTR CALLBACK TransferHistoryDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
