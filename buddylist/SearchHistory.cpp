// Search History: a text looked for in every whisper log of the log directory, the matches listed as they are
// found. The logs are read in slices between other messages, so that the list, the IM windows and the host go on
// answering while a large history is read; each log is read once, from start to end, per search.
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/Controls.h"
#include "base/Module.h"
#include "base/TopWindows.h"
#include "base/WindowRecord.h"
#include "buddylist/SearchHistory.h"
#include "im/LogSearch.h"
#include "model/Settings.h"
#include "res/resource.h"

static HWND SearchHistoryDialog;
// The window's text box and list are subclassed; each is the only one of its class here.
static WNDPROC PreviousSearchEditProc;
static WNDPROC PreviousSearchListProc;

namespace {

// The next slice of reading, posted to the dialog; wParam is the search's number, so that a slice of a search
// that has ended is dropped.
const UINT WM_SEARCH_SLICE = WM_APP + 1;
const UINT_PTR SLICE_TIMER = 1;
// A slice waits this long, behind input, painting and timers, when any of them is waiting.
const UINT SLICE_PAUSE_MS = 10;
const DWORD READ_SIZE = 1024 * 1024;
// A slice ends after this much reading or this much time, whichever comes first.
const size_t SLICE_BYTES = 4 * 1024 * 1024;
const DWORD SLICE_MS = 30;
// The list and the count are brought up to date this often while matches come in, and at once for the first.
// Wine's list takes 10 to 15 ms over each change of its count.
const DWORD SHOW_EVERY_MS = 200;
// A timer of the host that is due waits at most this long for a slice to let it have its turn: each turn costs
// the search a pause.
const DWORD TIMER_TURN_MS = 50;
const size_t MATCH_LIMIT = 10000;
const char LOG_SUFFIX[] = "_log.txt";
const size_t LOG_SUFFIX_LENGTH = sizeof LOG_SUFFIX - 1;

enum Column { COLUMN_PLAYER, COLUMN_SESSION, COLUMN_LINE };

struct SearchLog {
    std::string Path;
    std::string Player;
};

struct SearchMatch {
    size_t Log;
    LogMatch Match;
};

enum SearchState { SEARCH_IDLE, SEARCH_RUNNING, SEARCH_DONE, SEARCH_CANCELLED, SEARCH_LIMIT };

struct HistorySearch {
    HWND Dialog = nullptr;
    HWND Text = nullptr;
    HWND List = nullptr;
    HWND Status = nullptr;
    HWND SearchButton = nullptr;
    HWND CancelButton = nullptr;
    SearchState State = SEARCH_IDLE;
    // Counts the searches of this window; the slices carry it.
    WPARAM Number = 0;
    std::string Folder;
    std::vector<SearchLog> Logs;
    std::vector<SearchMatch> Matches;
    std::unique_ptr<LogScanner> Scanner;
    std::vector<LogMatch> Found;
    // The log being read (Logs[Current] while File is open), or the next one to open.
    size_t Current = 0;
    HANDLE File = nullptr;
    size_t LogsUnread = 0;
    DWORD LastShown = 0;
    // When the slices last gave the other messages their turn.
    DWORD LastTurn = 0;
    size_t MatchesShown = 0;
};

HistorySearch *SearchOf(HWND dialog)
{
    return RecordOf<HistorySearch>(dialog);
}

// ---- Finding the logs ----

std::string LogFolder()
{
    std::string folder = Settings.LogDirectory ? Settings.LogDirectory : "";
    if (folder.empty() || folder.back() != '\\')
        folder += '\\';
    return folder;
}

bool IsLogName(const char *name)
{
    size_t length = strlen(name);
    return length > LOG_SUFFIX_LENGTH && lstrcmpiA(name + length - LOG_SUFFIX_LENGTH, LOG_SUFFIX) == 0;
}

std::vector<SearchLog> FindLogs(const std::string &folder)
{
    std::vector<SearchLog> logs;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return logs;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsLogName(found.cFileName)) {
            std::string name = found.cFileName;
            logs.push_back({folder + name, name.substr(0, name.size() - LOG_SUFFIX_LENGTH)});
        }
    } while (FindNextFileA(find, &found));
    FindClose(find);
    std::sort(logs.begin(), logs.end(), [](const SearchLog &a, const SearchLog &b) {
        return lstrcmpiA(a.Player.c_str(), b.Player.c_str()) < 0;
    });
    return logs;
}

// The system code page's own idea of case, for every byte.
void CodePageFold(FoldTable fold)
{
    char bytes[256];
    for (int b = 0; b < 256; ++b)
        bytes[b] = static_cast<char>(b);
    CharLowerBuffA(bytes + 1, 255);
    for (int b = 0; b < 256; ++b)
        fold[b] = static_cast<unsigned char>(bytes[b]);
}

std::string WindowText(HWND window)
{
    int length = GetWindowTextLengthA(window);
    std::string text(static_cast<size_t>(length) + 1, 0);
    text.resize(static_cast<size_t>(GetWindowTextA(window, &text[0], length + 1)));
    return text;
}

// ---- Showing progress ----

std::string CountText(size_t count, const char *one, const char *many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

void ShowProgress(HistorySearch *search)
{
    search->LastShown = GetTickCount();
    if (search->MatchesShown != search->Matches.size()) {
        search->MatchesShown = search->Matches.size();
        SendMessageA(search->List, LVM_SETITEMCOUNT, search->MatchesShown, LVSICF_NOSCROLL | LVSICF_NOINVALIDATEALL);
        InvalidateRect(search->List, nullptr, FALSE);
    }
    const size_t logs = search->Logs.size();
    const std::string matches = CountText(search->Matches.size(), "match", "matches");
    const std::string done = std::to_string(std::min(search->Current, logs)) + " of " + std::to_string(logs);
    std::string text;
    switch (search->State) {
    case SEARCH_IDLE:
        break;
    case SEARCH_RUNNING:
        text = "Searching: " + matches + " in " + done + " logs...";
        break;
    case SEARCH_DONE:
        text = logs == 0 ? "No whisper logs in " + search->Folder
                         : (search->Matches.empty() ? std::string("No matches") : matches) + " in " +
                               CountText(logs, "log", "logs") + ".";
        if (search->LogsUnread > 0)
            text += " " + CountText(search->LogsUnread, "log", "logs") + " could not be read.";
        break;
    case SEARCH_CANCELLED:
        text = "Cancelled: " + matches + " in " + done + " logs.";
        break;
    case SEARCH_LIMIT:
        text = "Stopped at the first " + matches + " (in " + done + " logs).";
        break;
    }
    SetWindowTextA(search->Status, text.c_str());
}

// ---- Reading ----

void CloseLog(HistorySearch *search)
{
    if (search->File)
        CloseHandle(search->File);
    search->File = nullptr;
}

void EndSearch(HistorySearch *search, SearchState state)
{
    CloseLog(search);
    KillTimer(search->Dialog, SLICE_TIMER);
    search->State = state;
    search->Scanner.reset();
    EnableWindow(search->CancelButton, FALSE);
    ShowProgress(search);
}

// Opens the next log that can be opened; false when none is left. An IM window keeps its log open for writing.
bool OpenNextLog(HistorySearch *search)
{
    for (; search->Current < search->Logs.size(); ++search->Current) {
        HANDLE file = CreateFileA(search->Logs[search->Current].Path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            search->File = file;
            search->Scanner->StartLog();
            return true;
        }
        ++search->LogsUnread;
    }
    return false;
}

void TakeFound(HistorySearch *search)
{
    for (LogMatch &match : search->Found) {
        if (search->Matches.size() >= MATCH_LIMIT)
            break;
        search->Matches.push_back({search->Current, std::move(match)});
    }
    search->Found.clear();
}

// Reads one piece of the open log; at its end the log is closed and the next one is due.
void ReadPiece(HistorySearch *search, size_t *read)
{
    char *space = search->Scanner->Space(READ_SIZE);
    DWORD got = 0;
    if (!ReadFile(search->File, space, READ_SIZE, &got, nullptr) || got == 0) {
        search->Scanner->Finish(search->Found);
        TakeFound(search);
        CloseLog(search);
        ++search->Current;
        return;
    }
    *read += got;
    search->Scanner->Commit(got, search->Found);
    TakeFound(search);
}

void ScheduleSlice(HistorySearch *search)
{
    // Posted messages come out of the queue before input, painting and timers: while input or painting waits,
    // or a timer has waited a while, the next slice waits behind them.
    const UINT waiting = HIWORD(GetQueueStatus(QS_INPUT | QS_PAINT | QS_TIMER | QS_HOTKEY));
    const DWORD now = GetTickCount();
    if ((waiting & ~QS_TIMER) != 0 || ((waiting & QS_TIMER) && now - search->LastTurn >= TIMER_TURN_MS)) {
        search->LastTurn = now;
        SetTimer(search->Dialog, SLICE_TIMER, SLICE_PAUSE_MS, nullptr);
    } else {
        PostMessageA(search->Dialog, WM_SEARCH_SLICE, search->Number, 0);
    }
}

void RunSlice(HistorySearch *search)
{
    if (search->State != SEARCH_RUNNING)
        return;
    const DWORD began = GetTickCount();
    const size_t hadMatches = search->Matches.size();
    size_t read = 0;
    SearchState ended = SEARCH_RUNNING;
    while (read < SLICE_BYTES && GetTickCount() - began < SLICE_MS) {
        if (!search->File && !OpenNextLog(search)) {
            ended = SEARCH_DONE;
            break;
        }
        ReadPiece(search, &read);
        if (search->Matches.size() >= MATCH_LIMIT) {
            ended = SEARCH_LIMIT;
            break;
        }
        // The first matches are shown as soon as they are found.
        if (hadMatches == 0 && !search->Matches.empty())
            break;
    }
    if (ended != SEARCH_RUNNING) {
        EndSearch(search, ended);
        return;
    }
    if ((hadMatches == 0 && !search->Matches.empty()) || GetTickCount() - search->LastShown >= SHOW_EVERY_MS)
        ShowProgress(search);
    ScheduleSlice(search);
}

void StartSearch(HistorySearch *search)
{
    if (search->State == SEARCH_RUNNING)
        EndSearch(search, SEARCH_CANCELLED);
    std::string text = WindowText(search->Text);
    ++search->Number;
    search->Matches.clear();
    search->MatchesShown = 0;
    // Wine's list takes some 15 ms over any change of its count, even from nothing to nothing.
    if (SendMessageA(search->List, LVM_GETITEMCOUNT, 0, 0) != 0)
        SendMessageA(search->List, LVM_SETITEMCOUNT, 0, 0);
    if (text.empty()) {
        search->State = SEARCH_IDLE;
        SetWindowTextA(search->Status, "Type the text to look for.");
        return;
    }
    FoldTable fold;
    CodePageFold(fold);
    search->Scanner.reset(new LogScanner(text, fold));
    search->Folder = LogFolder();
    search->Logs = FindLogs(search->Folder);
    search->Current = 0;
    search->LogsUnread = 0;
    search->LastTurn = GetTickCount();
    search->State = SEARCH_RUNNING;
    EnableWindow(search->CancelButton, TRUE);
    ShowProgress(search);
    // The first slice at once: the first matches show before the next message.
    RunSlice(search);
}

void CancelSearch(HistorySearch *search)
{
    if (search->State == SEARCH_RUNNING)
        EndSearch(search, SEARCH_CANCELLED);
}

// ---- The list ----

void OnGetDisplayInfo(HistorySearch *search, NMLVDISPINFOA *info)
{
    LVITEMA &item = info->item;
    if (!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0 || item.iItem < 0 ||
        static_cast<size_t>(item.iItem) >= search->Matches.size())
        return;
    const SearchMatch &match = search->Matches[static_cast<size_t>(item.iItem)];
    const std::string *text = &match.Match.Line;
    if (item.iSubItem == COLUMN_PLAYER)
        text = &search->Logs[match.Log].Player;
    else if (item.iSubItem == COLUMN_SESSION)
        text = &match.Match.Session;
    lstrcpynA(item.pszText, text->c_str(), item.cchTextMax);
}

// The log of the match chosen (the selected one when chosen is -1), opened by the shell as View History opens a
// buddy's.
void OpenChosenLog(HistorySearch *search, int chosen)
{
    if (chosen < 0)
        chosen = static_cast<int>(SendMessageA(search->List, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (chosen < 0 || static_cast<size_t>(chosen) >= search->Matches.size())
        return;
    std::string path = search->Logs[search->Matches[static_cast<size_t>(chosen)].Log].Path;
    OpenWithShell(search->Dialog, path.c_str(), SW_SHOWNORMAL);
}

void AddColumn(HWND list, int index, const char *title, int width)
{
    LVCOLUMNA column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.pszText = const_cast<char *>(title);
    column.cx = width;
    column.iSubItem = index;
    SendMessageA(list, LVM_INSERTCOLUMNA, index, reinterpret_cast<LPARAM>(&column));
}

// ---- Keys ----

// The list gets the keyboard, with the first match chosen when none is.
void FocusMatches(HistorySearch *search)
{
    SetFocus(search->List);
    if (SendMessageA(search->List, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED) >= 0)
        return;
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(search->List, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
}

// Keys both the text box and the list share: Esc stops a search, or closes the window when none runs; Tab goes
// from one to the other. True when the key was taken.
bool OnSharedKey(HistorySearch *search, HWND from, WPARAM key)
{
    switch (key) {
    case VK_ESCAPE:
        if (search->State == SEARCH_RUNNING)
            CancelSearch(search);
        else
            DestroyWindow(search->Dialog);
        return true;
    case VK_TAB:
        SetFocus(from == search->Text ? search->List : search->Text);
        return true;
    }
    return false;
}

bool IsSwallowedCharacter(WPARAM character)
{
    // Ctrl+F: the list's Ctrl+Shift+F can bring its character here.
    return character == '\r' || character == '\t' || character == ESCAPE_CHARACTER || character == CONTROL_F_CHARACTER;
}

LRESULT CALLBACK SearchEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam)
{
    HistorySearch *search = SearchOf(GetParent(edit));
    if (search) {
        if (TakeEditKey(edit, message, wParam))
            return 0;
        if (message == WM_KEYDOWN) {
            if (wParam == VK_RETURN) {
                StartSearch(search);
                return 0;
            }
            if (wParam == VK_DOWN && !search->Matches.empty()) {
                FocusMatches(search);
                return 0;
            }
            if (OnSharedKey(search, edit, wParam))
                return 0;
            MSG translated = {edit, WM_KEYDOWN, wParam, lParam, static_cast<DWORD>(GetMessageTime()), {0, 0}};
            TranslateAcceleratorA(edit, Accelerators, &translated);
        } else if (message == WM_CHAR && IsSwallowedCharacter(wParam)) {
            return 0;
        }
    }
    return CallWindowProcA(PreviousSearchEditProc, edit, message, wParam, lParam);
}

LRESULT CALLBACK SearchListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam)
{
    HistorySearch *search = SearchOf(GetParent(list));
    if (search) {
        // A host whose loop hands the dialog's keys to IsDialogMessage would make Enter the Search button's.
        if (message == WM_GETDLGCODE && wParam == VK_RETURN)
            return CallWindowProcA(PreviousSearchListProc, list, message, wParam, lParam) | DLGC_WANTMESSAGE;
        if (message == WM_KEYDOWN) {
            if (wParam == VK_RETURN) {
                OpenChosenLog(search, -1);
                return 0;
            }
            if (OnSharedKey(search, list, wParam))
                return 0;
        } else if (message == WM_CHAR && IsSwallowedCharacter(wParam)) {
            return 0;
        }
    }
    return CallWindowProcA(PreviousSearchListProc, list, message, wParam, lParam);
}

// ---- Layout ----

// Dialog units of the template's font, in pixels.
int UnitsX(HWND dialog, int units)
{
    RECT rect = {0, 0, units, 0};
    MapDialogRect(dialog, &rect);
    return rect.right;
}

int UnitsY(HWND dialog, int units)
{
    RECT rect = {0, 0, 0, units};
    MapDialogRect(dialog, &rect);
    return rect.bottom;
}

// The text box and the two buttons along the top, the count below them, the list taking the rest.
void LayOut(HistorySearch *search)
{
    HWND dialog = search->Dialog;
    RECT client;
    GetClientRect(dialog, &client);
    const int margin = UnitsX(dialog, 7), top = UnitsY(dialog, 7), gap = UnitsX(dialog, 4);
    const int buttonWidth = UnitsX(dialog, 50), buttonHeight = UnitsY(dialog, 14);
    const int width = client.right, height = client.bottom;
    const int cancelX = width - margin - buttonWidth, searchX = cancelX - gap - buttonWidth;
    const int textWidth = std::max(searchX - gap - margin, 0);
    MoveWindow(search->Text, margin, top, textWidth, UnitsY(dialog, 12), TRUE);
    MoveWindow(search->SearchButton, searchX, top - UnitsY(dialog, 1), buttonWidth, buttonHeight, TRUE);
    MoveWindow(search->CancelButton, cancelX, top - UnitsY(dialog, 1), buttonWidth, buttonHeight, TRUE);
    MoveWindow(search->Status, margin, UnitsY(dialog, 24), std::max(width - 2 * margin, 0), UnitsY(dialog, 8), TRUE);
    const int listTop = UnitsY(dialog, 35);
    MoveWindow(search->List, margin, listTop, std::max(width - 2 * margin, 0), std::max(height - listTop - top, 0),
               TRUE);
}

// ---- Dialog ----

BOOL OnInitDialog(HistorySearch *search, HWND dialog)
{
    search->Dialog = dialog;
    search->Text = GetDlgItem(dialog, IDC_SEARCH_TEXT);
    search->List = GetDlgItem(dialog, IDC_SEARCH_RESULTS);
    search->Status = GetDlgItem(dialog, IDC_SEARCH_STATUS);
    search->SearchButton = GetDlgItem(dialog, IDC_SEARCH_START);
    search->CancelButton = GetDlgItem(dialog, IDC_SEARCH_CANCEL);
    SendMessageA(search->Text, EM_LIMITTEXT, 255, 0);
    SendMessageA(search->List, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    AddColumn(search->List, COLUMN_PLAYER, "Player", UnitsX(dialog, 60));
    AddColumn(search->List, COLUMN_SESSION, "Session", UnitsX(dialog, 80));
    AddColumn(search->List, COLUMN_LINE, "Line", UnitsX(dialog, 300));
    PreviousSearchEditProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(search->Text, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SearchEditProc)));
    PreviousSearchListProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(search->List, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SearchListProc)));
    LayOut(search);
    return TRUE;
}

void OnDestroy(HWND dialog, HistorySearch *search)
{
    CloseLog(search);
    KillTimer(dialog, SLICE_TIMER);
    UntieRecord(dialog);
    delete search;
    if (SearchHistoryDialog == dialog)
        SearchHistoryDialog = nullptr;
}

bool OnCommand(HistorySearch *search, WPARAM wParam)
{
    if (HIWORD(wParam) != BN_CLICKED)
        return false;
    switch (LOWORD(wParam)) {
    case IDC_SEARCH_START:
        StartSearch(search);
        return true;
    case IDC_SEARCH_CANCEL:
        CancelSearch(search);
        return true;
    case IDCANCEL:
        // Esc, when the host's loop gives the dialog its keys: as in the box and the list.
        if (search->State == SEARCH_RUNNING)
            CancelSearch(search);
        else
            DestroyWindow(search->Dialog);
        return true;
    }
    return false;
}

bool OnNotify(HistorySearch *search, NMHDR *header)
{
    if (header->hwndFrom != search->List)
        return false;
    switch (header->code) {
    case LVN_GETDISPINFOA:
        OnGetDisplayInfo(search, reinterpret_cast<NMLVDISPINFOA *>(header));
        return true;
    case NM_DBLCLK:
        OpenChosenLog(search, reinterpret_cast<NMITEMACTIVATE *>(header)->iItem);
        return true;
    }
    return false;
}

// Beside the buddy list, within the work area of the list's monitor: to its right where there is room, else to its
// left, its top level with the list's.
void PlaceBesideList(HWND dialog)
{
    RECT list, own;
    if (!BuddyListWindow || !GetWindowRect(BuddyListWindow, &list) || !GetWindowRect(dialog, &own))
        return;
    const RECT work = MonitorAreasOf(list).Work;
    const int width = own.right - own.left, height = own.bottom - own.top;
    int x = list.right + width <= work.right ? list.right : list.left - width;
    x = std::max<int>(work.left, std::min<int>(x, work.right - width));
    const int y = std::max<int>(work.top, std::min<int>(list.top, work.bottom - height));
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

INT_PTR CALLBACK SearchHistoryDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    HistorySearch *search = TiedDialogRecord<HistorySearch>(dialog, message, lParam);
    if (!search)
        return FALSE;
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog(search, dialog);
    case WM_SEARCH_SLICE:
        if (wParam == search->Number)
            RunSlice(search);
        return TRUE;
    case WM_TIMER:
        if (wParam != SLICE_TIMER)
            return FALSE;
        KillTimer(dialog, SLICE_TIMER);
        RunSlice(search);
        return TRUE;
    case WM_COMMAND:
        return OnCommand(search, wParam);
    case WM_NOTIFY:
        return OnNotify(search, reinterpret_cast<NMHDR *>(lParam));
    case WM_SIZE:
        LayOut(search);
        return TRUE;
    case WM_GETMINMAXINFO: {
        MINMAXINFO *info = reinterpret_cast<MINMAXINFO *>(lParam);
        info->ptMinTrackSize.x = UnitsX(dialog, 220);
        info->ptMinTrackSize.y = UnitsY(dialog, 100);
        return TRUE;
    }
    case WM_CLOSE:
        DestroyWindow(dialog);
        return TRUE;
    case WM_DESTROY:
        OnDestroy(dialog, search);
        return FALSE;
    }
    return FALSE;
}

void OpenSearchHistory()
{
    if (!SearchHistoryDialog || !IsWindow(SearchHistoryDialog)) {
        HistorySearch *search = new HistorySearch;
        HWND dialog = CreateDialogParamA(ModuleInstance, MAKEINTRESOURCEA(IDD_SEARCH_HISTORY), BuddyListWindow,
                                         SearchHistoryDlgProc, reinterpret_cast<LPARAM>(search));
        if (!dialog) {
            delete search;
            return;
        }
        SearchHistoryDialog = dialog;
        PlaceBesideList(dialog);
    }
    ShowWindow(SearchHistoryDialog, IsIconic(SearchHistoryDialog) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(SearchHistoryDialog);
    HistorySearch *search = SearchOf(SearchHistoryDialog);
    if (search) {
        SetFocus(search->Text);
        SendMessageA(search->Text, EM_SETSEL, 0, -1);
    }
}
