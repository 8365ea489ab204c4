// The transfer history's rows as transfers end and offers are declined, and the Transfers window.
#include "transfer/TransferHistory.h"

#include "base/Module.h"

#include <commctrl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "base/Strings.h"
#include "res/resource.h"
#include "transfer/Transfer.h"
#include "transfer/TransferWindow.h"

TransferHistory TransferRecords;

namespace {

// The open window, or a handle that no longer names a window: the toggle asks whether it still does.
HWND HistoryDialog;
void (*HistoryChanged)();

// Sent to the open window when a row has been added.
const UINT HISTORY_ROW_ADDED = WM_APP + 1;

const char CANCELLED[] = "You cancelled the transfer.";
const char UNLOADED[] = "Tolvaris was closed.";

enum Column { COLUMN_TIME, COLUMN_DIRECTION, COLUMN_PLAYER, COLUMN_FILE, COLUMN_SIZE, COLUMN_RESULT, COLUMN_COUNT };

struct ColumnSpec {
    const char *Title;
    int Width; // dialog units
    int Format;
};

const ColumnSpec COLUMNS[COLUMN_COUNT] = {
    {"Time", 62, LVCFMT_LEFT},   {"", 34, LVCFMT_LEFT},    {"Player", 50, LVCFMT_LEFT},
    {"File", 70, LVCFMT_LEFT},   {"Size", 40, LVCFMT_RIGHT}, {"Result", 120, LVCFMT_LEFT},
};

void AddRow(const TransferRowFields &fields)
{
    if (!AddTransferRow(TransferRecords, fields))
        return;
    if (HistoryDialog && IsWindow(HistoryDialog))
        SendMessageA(HistoryDialog, HISTORY_ROW_ADDED, 0, 0);
    if (HistoryChanged)
        HistoryChanged();
}

uint32_t Now()
{
    return static_cast<uint32_t>(time(nullptr));
}

// A name from a host record or a transfer is in game form; the window shows it as the buddy list does.
void WithSpaces(char *name)
{
    for (char *c = name; *c; ++c)
        if (*c == '|')
            *c = ' ';
}

HWND ListOf(HWND dialog)
{
    return GetDlgItem(dialog, IDC_TRANSFER_LIST);
}

// The row the list's item shows: the list's item 0 is the newest row.
const TransferRow *RowOfItem(int item)
{
    if (item < 0 || static_cast<uint32_t>(item) >= TransferRecords.Count)
        return nullptr;
    return &TransferRecords.Rows[TransferRecords.Count - 1 - static_cast<uint32_t>(item)];
}

const TransferRow *SelectedRow(HWND dialog)
{
    return RowOfItem(ListView_GetNextItem(ListOf(dialog), -1, LVNI_SELECTED));
}

bool IsFinishedDownload(const TransferRow *row)
{
    return row && !row->Sent && row->Outcome == OUTCOME_FINISHED && row->Path;
}

void SetCell(HWND list, int item, int column, const char *text)
{
    ListView_SetItemText(list, item, column, const_cast<char *>(text ? text : ""));
}

void FormatTime(uint32_t when, char *out, size_t size)
{
    time_t t = static_cast<time_t>(when);
    const tm *local = localtime(&t);
    if (!local) {
        snprintf(out, size, "?");
        return;
    }
    snprintf(out, size, "%04d-%02d-%02d %02d:%02d", local->tm_year + 1900, local->tm_mon + 1, local->tm_mday,
             local->tm_hour, local->tm_min);
}

void InsertRowItem(HWND list, int item, const TransferRow &row)
{
    char when[32];
    FormatTime(row.Time, when, sizeof when);
    LVITEMA entry = {};
    entry.mask = LVIF_TEXT;
    entry.iItem = item;
    entry.pszText = when;
    item = ListView_InsertItem(list, &entry);
    if (item < 0)
        return;
    SetCell(list, item, COLUMN_DIRECTION, row.Sent ? "Sent" : "Received");
    char *player = CopyString(row.Player);
    if (player)
        WithSpaces(player);
    SetCell(list, item, COLUMN_PLAYER, player);
    free(player);
    SetCell(list, item, COLUMN_FILE, row.File);
    char size[16] = "";
    if (row.SizeKnown)
        snprintf(size, sizeof size, "%lu", static_cast<unsigned long>(row.Size));
    SetCell(list, item, COLUMN_SIZE, size);
    char *result = TransferResultText(row);
    SetCell(list, item, COLUMN_RESULT, result);
    free(result);
}

void UpdateFolderButton(HWND dialog)
{
    EnableWindow(GetDlgItem(dialog, IDC_TRANSFER_LIST_FOLDER), IsFinishedDownload(SelectedRow(dialog)));
}

void FillList(HWND dialog)
{
    HWND list = ListOf(dialog);
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    ListView_DeleteAllItems(list);
    for (uint32_t i = TransferRecords.Count; i > 0; --i)
        InsertRowItem(list, static_cast<int>(TransferRecords.Count - i), TransferRecords.Rows[i - 1]);
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

// The newest row goes on top; the oldest falls off the bottom once the history is full.
void OnRowAdded(HWND dialog)
{
    HWND list = ListOf(dialog);
    if (TransferRecords.Count == 0)
        return;
    InsertRowItem(list, 0, TransferRecords.Rows[TransferRecords.Count - 1]);
    while (static_cast<uint32_t>(ListView_GetItemCount(list)) > TransferRecords.Count)
        ListView_DeleteItem(list, ListView_GetItemCount(list) - 1);
    UpdateFolderButton(dialog);
}

void InitHistoryDialog(HWND dialog)
{
    HWND list = ListOf(dialog);
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT);
    for (int column = 0; column < COLUMN_COUNT; ++column) {
        RECT width = {0, 0, COLUMNS[column].Width, 0};
        MapDialogRect(dialog, &width);
        LVCOLUMNA spec = {};
        spec.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        spec.fmt = COLUMNS[column].Format;
        spec.cx = width.right;
        spec.pszText = const_cast<char *>(COLUMNS[column].Title);
        ListView_InsertColumn(list, column, &spec);
    }
    FillList(dialog);
    if (TransferRecords.Count)
        ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    UpdateFolderButton(dialog);
}

// A finished download's folder opens as its transfer window's Open Folder opens it; a file moved or deleted
// since is said so rather than handed to Explorer, which would open some other folder.
void OpenSelectedFolder(HWND dialog)
{
    const TransferRow *row = SelectedRow(dialog);
    if (!IsFinishedDownload(row))
        return;
    if (GetFileAttributesA(row->Path) == INVALID_FILE_ATTRIBUTES) {
        char *text = JoinStrings({row->Path, " is no longer there. It may have been moved or deleted."});
        MessageBoxA(dialog, text ? text : "", "Sorry", MB_OK | MB_ICONEXCLAMATION);
        free(text);
        return;
    }
    // The shell may run a loop of its own; the row may be gone when it returns.
    char *path = CopyString(row->Path);
    if (path)
        ShowFileInFolder(dialog, path);
    free(path);
}

void CloseHistoryDialog(HWND dialog)
{
    DestroyWindow(dialog);
    if (HistoryDialog == dialog)
        HistoryDialog = nullptr;
}

bool OnListNotify(HWND dialog, const NMHDR *header)
{
    if (header->idFrom != IDC_TRANSFER_LIST)
        return false;
    if (header->code == LVN_ITEMCHANGED) {
        UpdateFolderButton(dialog);
        return true;
    }
    if (header->code == NM_DBLCLK) {
        OpenSelectedFolder(dialog);
        return true;
    }
    return false;
}

} // namespace

void RecordTransferEnd(const Transfer *transfer, TransferOutcome outcome, const char *why)
{
    const char *file = transfer->Path ? FileTitleOf(transfer->Path) : "";
    // A download learns its size only once the sender has connected.
    bool sizeKnown = transfer->Sending || transfer->State == XFER_RECEIVING || outcome == OUTCOME_FINISHED ||
                     transfer->FileSize != 0;
    AddRow({Now(), transfer->Sending != 0, outcome, sizeKnown, transfer->FileSize, transfer->Name, file,
            transfer->Path, why && *why ? why : nullptr});
}

void RecordTransferDropped(const Transfer *transfer)
{
    RecordTransferEnd(transfer, OUTCOME_STOPPED, ModuleReady ? CANCELLED : UNLOADED);
}

void RecordOfferDeclined(const char *name, const char *file, const char *why)
{
    AddRow({Now(), false, OUTCOME_DECLINED, false, 0, name, file, nullptr, why});
}

void SetTransferHistoryChanged(void (*changed)())
{
    HistoryChanged = changed;
}

void ToggleTransferHistory(HWND owner)
{
    if (HistoryDialog && IsWindow(HistoryDialog)) {
        CloseHistoryDialog(HistoryDialog);
        return;
    }
    HistoryDialog = CreateDialogParamA(ModuleInstance, MAKEINTRESOURCEA(IDD_TRANSFER_HISTORY), owner,
                                       TransferHistoryDlgProc, 0);
    if (!HistoryDialog)
        return;
    InitHistoryDialog(HistoryDialog);
    SetWindowPos(HistoryDialog, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
}

void ReleaseTransferHistory()
{
    if (HistoryDialog && IsWindow(HistoryDialog))
        DestroyWindow(HistoryDialog);
    HistoryDialog = nullptr;
    HistoryChanged = nullptr;
    ClearTransferRows(TransferRecords);
}

INT_PTR CALLBACK TransferHistoryDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case HISTORY_ROW_ADDED:
        OnRowAdded(dialog);
        return TRUE;
    case WM_NOTIFY:
        return OnListNotify(dialog, reinterpret_cast<const NMHDR *>(lParam));
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_TRANSFER_LIST_FOLDER) {
            OpenSelectedFolder(dialog);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            CloseHistoryDialog(dialog);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}
