// The transfer history's rows as transfers end and offers are declined, and the Transfers window.
#include "transfer/TransferHistory.h"

#include "base/Module.h"

#include <commctrl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "base/WidePaths.h"
#include "model/Keeping.h"
#include "model/Names.h"
#include "res/resource.h"
#include "transfer/Transfer.h"
#include "transfer/TransferWindow.h"

namespace {

// The open window, or a handle that no longer names a window: the toggle asks whether it still does.
HWND HistoryDialog;

// Sent to the open window when a row has been added.
const UINT HISTORY_ROW_ADDED = WM_APP + 1;

const char CANCELLED[] = "You cancelled the transfer.";
const char UNLOADED[] = "Tolvaris was closed.";
const char FINISHED[] = "Finished";

enum Column { COLUMN_TIME, COLUMN_DIRECTION, COLUMN_PLAYER, COLUMN_FILE, COLUMN_SIZE, COLUMN_RESULT, COLUMN_COUNT };

struct ColumnSpec {
    const char *Title;
    int Width; // dialog units
    int Format;
};

const ColumnSpec COLUMNS[COLUMN_COUNT] = {
    {"Time", 62, LVCFMT_LEFT}, {"", 34, LVCFMT_LEFT},    {"Player", 56, LVCFMT_LEFT},
    {"File", 84, LVCFMT_LEFT}, {"Size", 40, LVCFMT_RIGHT}, {"Result", 170, LVCFMT_LEFT},
};

// The result column as the row keeps it: the outcome's word, and why when there is something to say.
std::string ResultText(TransferOutcome outcome, const char *why)
{
    std::string result = outcome == OUTCOME_FINISHED ? FINISHED : outcome == OUTCOME_DECLINED ? "Declined" : "Stopped";
    if (outcome != OUTCOME_FINISHED && why && *why)
        result += std::string(": ") + why;
    return result;
}

// A row's file is the local file's whole path when there is one (the folder opens from it), the offered name of
// a declined offer otherwise.
void AddRow(bool received, const char *player, const char *file, uint64_t size, const std::string &result)
{
    KeptTransfer row;
    row.Time = static_cast<uint32_t>(time(nullptr));
    row.Received = received;
    row.Player = player ? player : "";
    row.File = file ? file : "";
    row.Size = size;
    row.Result = result;
    AddTransferToHistory(row);
    if (HistoryDialog && IsWindow(HistoryDialog))
        SendMessageA(HistoryDialog, HISTORY_ROW_ADDED, 0, 0);
}

HWND ListOf(HWND dialog)
{
    return GetDlgItem(dialog, IDC_TRANSFER_LIST);
}

// The row the list's item shows: the list's item 0 is the newest row.
const KeptTransfer *RowOfItem(int item)
{
    const std::vector<KeptTransfer> &rows = TransferHistory();
    if (item < 0 || static_cast<size_t>(item) >= rows.size())
        return nullptr;
    return &rows[rows.size() - 1 - static_cast<size_t>(item)];
}

const KeptTransfer *SelectedRow(HWND dialog)
{
    return RowOfItem(ListView_GetNextItem(ListOf(dialog), -1, LVNI_SELECTED));
}

// The name without its folder: a pointer into path.
const char *TitleOf(const char *path)
{
    const char *title = path;
    for (const char *c = path; *c; ++c)
        if (*c == '\\' || *c == '/' || *c == ':')
            title = c + 1;
    return title;
}

bool IsFinishedDownload(const KeptTransfer *row)
{
    return row && row->Received && row->Result == FINISHED && TitleOf(row->File.c_str()) != row->File.c_str();
}

void SetCell(HWND list, int item, int column, const std::string &text)
{
    ListView_SetItemText(list, item, column, const_cast<char *>(text.c_str()));
}

std::string TimeText(uint32_t when)
{
    time_t t = static_cast<time_t>(when);
    const tm *local = localtime(&t);
    if (!local)
        return "?";
    char text[32];
    snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", local->tm_year + 1900, local->tm_mon + 1, local->tm_mday,
             local->tm_hour, local->tm_min);
    return text;
}

// A download learns its size only once the sender has connected; an empty file never finishes downloading, so
// a received size of 0 is one never learnt.
std::string SizeText(const KeptTransfer &row)
{
    if (row.Received && row.Size == 0)
        return "";
    char text[24];
    snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(row.Size));
    return text;
}

void InsertRowItem(HWND list, int item, const KeptTransfer &row)
{
    std::string when = TimeText(row.Time);
    LVITEMA entry = {};
    entry.mask = LVIF_TEXT;
    entry.iItem = item;
    entry.pszText = const_cast<char *>(when.c_str());
    item = ListView_InsertItem(list, &entry);
    if (item < 0)
        return;
    SetCell(list, item, COLUMN_DIRECTION, row.Received ? "Received" : "Sent");
    // Names are kept in game form; the window shows them as the buddy list does.
    SetCell(list, item, COLUMN_PLAYER, SpacedFormOf(row.Player.c_str()));
    SetCell(list, item, COLUMN_FILE, TitleOf(row.File.c_str()));
    SetCell(list, item, COLUMN_SIZE, SizeText(row));
    SetCell(list, item, COLUMN_RESULT, row.Result);
}

void UpdateFolderButton(HWND dialog)
{
    EnableWindow(GetDlgItem(dialog, IDC_TRANSFER_LIST_FOLDER), IsFinishedDownload(SelectedRow(dialog)));
}

void FillList(HWND dialog)
{
    HWND list = ListOf(dialog);
    const std::vector<KeptTransfer> &rows = TransferHistory();
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    ListView_DeleteAllItems(list);
    for (size_t i = rows.size(); i > 0; --i)
        InsertRowItem(list, static_cast<int>(rows.size() - i), rows[i - 1]);
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

// The newest row goes on top; the oldest falls off the bottom once the history is full.
void OnRowAdded(HWND dialog)
{
    HWND list = ListOf(dialog);
    const std::vector<KeptTransfer> &rows = TransferHistory();
    if (rows.empty())
        return;
    InsertRowItem(list, 0, rows.back());
    while (static_cast<size_t>(ListView_GetItemCount(list)) > rows.size())
        ListView_DeleteItem(list, ListView_GetItemCount(list) - 1);
    UpdateFolderButton(dialog);
}

void InitHistoryDialog(HWND dialog)
{
    HWND list = ListOf(dialog);
    // A text too long for its column shows whole in a tip.
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP | LVS_EX_LABELTIP);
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
    if (!TransferHistory().empty())
        ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    UpdateFolderButton(dialog);
}

// A finished download's folder opens as its transfer window's Open Folder opens it; a file moved or deleted
// since is said so rather than handed to Explorer, which would open some other folder.
void OpenSelectedFolder(HWND dialog)
{
    const KeptTransfer *row = SelectedRow(dialog);
    if (!IsFinishedDownload(row))
        return;
    // The box and the shell run loops of their own, in which the history may change.
    const std::string path = row->File;
    wchar_t *wide = WideFromAnsi(path.c_str());
    if (!wide)
        return;
    if (WideFileAttributes(wide) == INVALID_FILE_ATTRIBUTES) {
        std::string text = path + " is no longer there. It may have been moved or deleted.";
        MessageBoxA(dialog, text.c_str(), "Sorry", MB_OK | MB_ICONEXCLAMATION);
    } else {
        ShowFileInFolder(dialog, wide, path.c_str());
    }
    free(wide);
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

// The local file as the row keeps it: a path in the code page that reaches the file (its short form when its name
// lies outside the code page), else the path as the transfer's boxes show it.
std::string KeptPath(const Transfer *transfer)
{
    const char *shown = transfer->Path ? transfer->Path : "";
    if (!transfer->WidePath)
        return shown;
    std::vector<char> reachable(2 * wcslen(transfer->WidePath) + 1);
    if (ReachableAnsiPath(transfer->WidePath, reachable.data(), reachable.size()))
        return reachable.data();
    return shown;
}

void RecordUnfinished(const LinkedList<Transfer> &list)
{
    for (ListNode<Transfer> *node = list.Head; node; node = node->Next)
        if (node->Item->State != XFER_ENDED)
            RecordTransferEnd(node->Item, OUTCOME_STOPPED, UNLOADED);
}

} // namespace

void RecordTransferEnd(const Transfer *transfer, TransferOutcome outcome, const char *why)
{
    AddRow(!transfer->Sending, transfer->Name, KeptPath(transfer).c_str(), transfer->FileSize,
           ResultText(outcome, why));
}

void RecordTransferDropped(const Transfer *transfer)
{
    if (ModuleReady)
        RecordTransferEnd(transfer, OUTCOME_STOPPED, CANCELLED);
}

void RecordUnfinishedTransfers()
{
    RecordUnfinished(OutgoingTransfers);
    RecordUnfinished(IncomingTransfers);
}

void RecordOfferDeclined(const char *name, const char *file, const char *why)
{
    AddRow(true, name, file, 0, ResultText(OUTCOME_DECLINED, why));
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

void CloseTransferHistory()
{
    if (HistoryDialog && IsWindow(HistoryDialog))
        DestroyWindow(HistoryDialog);
    HistoryDialog = nullptr;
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
