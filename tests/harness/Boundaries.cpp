// The fakes behind the module's message boxes, common file dialogs, folder browser, shell calls and flashing.
#include <winsock2.h>

#include "harness/Boundaries.h"

#include <cderr.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "harness/ImportPatch.h"

namespace harness {

namespace {

// The one set of records and answers that the plain function fakes reach, since an import can
// carry no object pointer. PatchBoundaryImports sets it and ReleaseBoundaries clears it; it is not
// owned here. Patched imports can still be called while it is null, so each fake that reads it
// needs an answer for that case, checked by itself or by its caller.
Boundaries *Active;

// Converts to the ANSI code page for the records. Characters the code page lacks are replaced, so
// a caller that needs the exact text has to keep the wide string as well.
std::string Narrow(const wchar_t *text)
{
    if (!text)
        return std::string();
    // With a length of -1 the size includes the terminating zero: L"abc" gives 4 in a single-byte
    // code page and a string of 3. A failed conversion gives 0 and ends as an empty string.
    int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(size > 0 ? size - 1 : 0, '\0');
    if (size > 1)
        WideCharToMultiByte(CP_ACP, 0, text, -1, &narrow[0], size, nullptr, nullptr);
    return narrow;
}

// Null becomes an empty string, because std::string may not be built from a null pointer. The
// records therefore do not tell a null argument from an empty one.
std::string Text(const char *text)
{
    return text ? text : "";
}

// A resource string or a plain pointer, as MSGBOXPARAMS allows.
std::string TextOrResource(HINSTANCE instance, const char *text)
{
    // Null also passes IS_INTRESOURCE, so it is ruled out first and falls through to Text. The
    // buffer starts zeroed, so a resource that cannot be loaded gives an empty string.
    if (text && IS_INTRESOURCE(text)) {
        char buffer[1024] = {};
        LoadStringA(instance, static_cast<UINT>(reinterpret_cast<UINT_PTR>(text)), buffer, sizeof buffer);
        return buffer;
    }
    return Text(text);
}

// Common path of the message box fakes: the call is recorded first, then the queued answer or the
// default button is fetched, then the answer is added to the record. Without an active Boundaries
// nothing is recorded and the default button is returned, so the module never blocks on a real box
// here.
int ShowBox(const char *function, HWND owner, const std::string &text, const std::string &caption, UINT type)
{
    MessageBoxCall call = {function, owner, text, caption, type, 0};
    if (!Active)
        return DefaultMessageBoxAnswer(type);
    // The record is found again by index because the answer function may make the module open
    // another box. That push can reallocate the vector, and a reference taken here would dangle.
    size_t index = Active->MessageBoxes.size();
    Active->MessageBoxes.push_back(call);
    int answer = Active->NextMessageBoxAnswer(call);
    Active->MessageBoxes[index].Answer = answer;
    return answer;
}

int WINAPI FakeMessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    return ShowBox("MessageBoxA", owner, Text(text), Text(caption), type);
}

int WINAPI FakeMessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    return ShowBox("MessageBoxW", owner, Narrow(text), Narrow(caption), type);
}

// The language argument is dropped; it affects neither the record nor the answer.
int WINAPI FakeMessageBoxExA(HWND owner, LPCSTR text, LPCSTR caption, UINT type, WORD)
{
    return ShowBox("MessageBoxExA", owner, Text(text), Text(caption), type);
}

int WINAPI FakeMessageBoxExW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type, WORD)
{
    return ShowBox("MessageBoxExW", owner, Narrow(text), Narrow(caption), type);
}

int WINAPI FakeMessageBoxIndirectA(const MSGBOXPARAMSA *params)
{
    // Null parameters give 0, which is what MessageBox returns on failure, and leave no record.
    if (!params)
        return 0;
    return ShowBox("MessageBoxIndirectA", params->hwndOwner, TextOrResource(params->hInstance, params->lpszText),
                   TextOrResource(params->hInstance, params->lpszCaption), params->dwStyle);
}

// The reverse of Narrow for paths queued as ANSI text, so that the file answers can share one wide
// queue. The size again counts the terminating zero.
std::wstring Widen(const std::string &text)
{
    int size = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(size > 0 ? size - 1 : 0, L'\0');
    if (size > 1)
        MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], size);
    return wide;
}

// Overload that lets the templates below call Text on a string of either width.
std::string Text(const wchar_t *text)
{
    return Narrow(text);
}

// Counts characters up to the zero or the limit, whichever comes first, so a dialog buffer without
// a terminator is not read past its end.
template <typename Char> size_t Length(const Char *text, size_t limit)
{
    size_t length = 0;
    while (length < limit && text[length])
        ++length;
    return length;
}

// Splits a dialog filter, a run of zero-terminated strings closed by an empty one.
// "Text\0*.txt\0\0" gives "Text" and "*.txt"; a null filter gives an empty list.
template <typename Char> std::vector<std::string> FilterStrings(const Char *filter)
{
    std::vector<std::string> strings;
    if (!filter)
        return strings;
    for (const Char *item = filter; *item; item += Length(item, SIZE_MAX) + 1)
        strings.push_back(Text(item));
    return strings;
}

// The second parameter is only a tag: its type selects the overload, so FileDialog can ask for its
// own width with Char(). The narrow form loses characters outside the code page.
std::basic_string<char> InWidth(const std::wstring &text, char) { return Narrow(text.c_str()); }
std::basic_string<wchar_t> InWidth(const std::wstring &text, wchar_t) { return text; }

// Both widths of the open and save dialogs: the call recorded with its texts in the ANSI code page, the answer
// written in the dialog's own width (a wide answer keeps every character).
template <typename Char, typename Dialog> BOOL FileDialog(bool save, Dialog *dialog)
{
    // Returning FALSE without a record looks like a cancelled dialog to the module.
    if (!Active || !dialog)
        return FALSE;
    FileDialogCall call = {};
    call.Save = save;
    call.Wide = sizeof(Char) == 2;
    call.Owner = dialog->hwndOwner;
    call.Filter = FilterStrings(dialog->lpstrFilter);
    call.FilterIndex = dialog->nFilterIndex;
    call.Flags = dialog->Flags;
    if (dialog->lpstrFile)
        call.InitialFile = Text(std::basic_string<Char>(dialog->lpstrFile, Length(dialog->lpstrFile, dialog->nMaxFile))
                                    .c_str());
    call.Title = Text(dialog->lpstrTitle);
    call.InitialDir = Text(dialog->lpstrInitialDir);
    call.DefaultExt = Text(dialog->lpstrDefExt);
    call.MaxFile = dialog->nMaxFile;
    call.MaxFileTitle = dialog->lpstrFileTitle ? dialog->nMaxFileTitle : 0;
    // The index outlives a reallocation, as in ShowBox: an answer function may cause another
    // dialog to be recorded before this one is completed.
    size_t index = Active->FileDialogs.size();
    Active->FileDialogs.push_back(call);

    // Cleared before the answer is fetched, so that a cancel reports 0 through
    // FakeCommDlgExtendedError and not the error of an earlier dialog. The module tells a cancel
    // from a failure by this value.
    Active->LastFileDialogError = 0;
    std::optional<std::wstring> answer = Active->NextFileAnswer(call);
    if (!answer)
        return FALSE;
    const std::basic_string<Char> path = InWidth(*answer, Char());
    // The terminating zero needs room too: "C:\a.txt" has 8 characters and fits a buffer of 9 but
    // not one of 8. Sizes are in characters of the dialog's width, not bytes.
    if (!dialog->lpstrFile || path.size() + 1 > dialog->nMaxFile) {
        // The real dialog reports the size it needed in the first two bytes of the buffer.
        Active->LastFileDialogError = FNERR_BUFFERTOOSMALL;
        // A one-character ANSI buffer cannot hold the two-byte size, so it is left untouched.
        if (dialog->lpstrFile && dialog->nMaxFile * sizeof(Char) >= 2) {
            WORD needed = static_cast<WORD>(path.size() + 1);
            memcpy(dialog->lpstrFile, &needed, sizeof needed);
        }
        return FALSE;
    }
    memcpy(dialog->lpstrFile, path.c_str(), (path.size() + 1) * sizeof(Char));
    size_t slash = path.find_last_of(InWidth(L"\\/", Char()));
    // For "C:\dir\a.txt" the last slash is at 6, so the name starts at 7; the dot at 8 puts the
    // extension at 9. A path without a slash is all name and starts at 0.
    size_t nameStart = slash == std::basic_string<Char>::npos ? 0 : slash + 1;
    size_t dot = path.find_last_of(Char('.'));
    dialog->nFileOffset = static_cast<WORD>(nameStart);
    // A dot before the name belongs to a folder and does not count: in "C:\v1.2\readme" the dot at
    // 5 lies before the name at 8, so the extension offset is 0.
    dialog->nFileExtension = dot != std::basic_string<Char>::npos && dot >= nameStart ? static_cast<WORD>(dot + 1) : 0;
    std::basic_string<Char> title = path.substr(nameStart);
    if (dialog->lpstrFileTitle && dialog->nMaxFileTitle > 0) {
        // A title too long for its buffer is cut to leave room for the zero, and the dialog still
        // succeeds. The record keeps the cut form, or an empty title when there is no title
        // buffer.
        title = title.substr(0, dialog->nMaxFileTitle - 1);
        memcpy(dialog->lpstrFileTitle, title.c_str(), (title.size() + 1) * sizeof(Char));
    } else {
        title.clear();
    }
    // Filled in only once the module's buffers have been written, so a cancelled or failed dialog
    // keeps Accepted false and its answers empty.
    Active->FileDialogs[index].Accepted = true;
    Active->FileDialogs[index].Answer = Text(path.c_str());
    Active->FileDialogs[index].WideAnswer = *answer;
    Active->FileDialogs[index].AnswerTitle = Text(title.c_str());
    return TRUE;
}

BOOL WINAPI FakeGetOpenFileNameA(LPOPENFILENAMEA dialog)
{
    return FileDialog<char>(false, dialog);
}

BOOL WINAPI FakeGetSaveFileNameA(LPOPENFILENAMEA dialog)
{
    return FileDialog<char>(true, dialog);
}

BOOL WINAPI FakeGetOpenFileNameW(LPOPENFILENAMEW dialog)
{
    return FileDialog<wchar_t>(false, dialog);
}

BOOL WINAPI FakeGetSaveFileNameW(LPOPENFILENAMEW dialog)
{
    return FileDialog<wchar_t>(true, dialog);
}

// Reports the error left by the latest file dialog fake, so it is meaningful directly after that
// call. 0 stands for no error, which includes a cancel.
DWORD WINAPI FakeCommDlgExtendedError()
{
    return Active ? Active->LastFileDialogError : 0;
}

// Records the request, then turns the queued answer into an item list that the caller owns and
// must free. A cancel, or an answer for which the shell gives no list, returns null and leaves
// Accepted false.
LPITEMIDLIST WINAPI FakeSHBrowseForFolderA(LPBROWSEINFOA info)
{
    if (!Active || !info)
        return nullptr;
    FolderBrowseCall call = {};
    call.Owner = info->hwndOwner;
    call.Title = Text(info->lpszTitle);
    call.Flags = info->ulFlags;
    call.RootIsDesktop = info->pidlRoot == nullptr;
    call.HasCallback = info->lpfn != nullptr;
    size_t index = Active->FolderBrowses.size();
    Active->FolderBrowses.push_back(call);

    FolderAnswer answer = Active->NextFolderAnswer();
    // The list is made by the shell itself, so that the module's SHGetPathFromIDList and its free through the
    // shell's allocator work on it as on one from the real browser.
    LPITEMIDLIST list = nullptr;
    if (answer.Choice == FolderAnswer::PATH) {
        list = answer.WidePath.empty() ? ILCreateFromPathA(answer.Path.c_str())
                                       : ILCreateFromPathW(answer.WidePath.c_str());
        // A path that yields no list also fails the running test, since the module would otherwise
        // see a plain cancel and the mistyped path would go unnoticed.
        if (!list)
            ADD_FAILURE() << "the folder browser's answer " << answer.Path << " is not a folder the shell knows";
    } else if (answer.Choice == FolderAnswer::VIRTUAL) {
        if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &list)))
            list = nullptr;
    }
    if (!list)
        return nullptr;
    // The display name buffer is optional and by the API's contract holds MAX_PATH characters.
    // SHGFI_PIDL makes SHGetFileInfoA read its first argument as an item list, hence the cast.
    if (info->pszDisplayName) {
        SHFILEINFOA fileInfo = {};
        SHGetFileInfoA(reinterpret_cast<LPCSTR>(list), 0, &fileInfo, sizeof fileInfo, SHGFI_PIDL | SHGFI_DISPLAYNAME);
        lstrcpynA(info->pszDisplayName, fileInfo.szDisplayName, MAX_PATH);
    }
    Active->FolderBrowses[index].Accepted = true;
    Active->FolderBrowses[index].Answer = answer.Choice == FolderAnswer::PATH ? answer.Path : std::string();
    return list;
}

// Shared by the shell fakes; nothing is ever launched. The wide texts default to empty, so they
// are filled only for calls made through ShellExecuteW.
INT_PTR RecordShell(const char *function, HWND owner, const char *verb, const char *file, const char *parameters,
                    const char *directory, int show, const std::wstring &wideFile = std::wstring(),
                    const std::wstring &wideParameters = std::wstring())
{
    // ShellExecute signals success by a value above 32, so 42 lets the module carry on when no
    // Boundaries is active.
    if (!Active)
        return 42;
    ShellCall call = {function, owner, Text(verb), Text(file), Text(parameters), Text(directory), show, 0,
                      wideFile, wideParameters};
    size_t index = Active->ShellCalls.size();
    Active->ShellCalls.push_back(call);
    INT_PTR result = Active->NextShellResult();
    Active->ShellCalls[index].Result = result;
    return result;
}

HINSTANCE WINAPI FakeShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                                   INT show)
{
    return reinterpret_cast<HINSTANCE>(RecordShell("ShellExecuteA", owner, verb, file, parameters, directory, show));
}

HINSTANCE WINAPI FakeShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                                   INT show)
{
    // The narrowed temporaries live until the whole expression ends, and RecordShell copies them
    // before that. File and parameters are checked for null because a std::wstring cannot be built
    // from a null pointer.
    return reinterpret_cast<HINSTANCE>(RecordShell("ShellExecuteW", owner, Narrow(verb).c_str(),
                                                   Narrow(file).c_str(), Narrow(parameters).c_str(),
                                                   Narrow(directory).c_str(), show, file ? file : L"",
                                                   parameters ? parameters : L""));
}

BOOL WINAPI FakeShellExecuteExA(SHELLEXECUTEINFOA *info)
{
    if (!info)
        return FALSE;
    INT_PTR result = RecordShell("ShellExecuteExA", info->hwnd, info->lpVerb, info->lpFile, info->lpParameters,
                                 info->lpDirectory, info->nShow);
    // Both ways of reporting the result are kept in step: a queued 2 leaves 2 in hInstApp and
    // returns FALSE, while the default 42 returns TRUE.
    info->hInstApp = reinterpret_cast<HINSTANCE>(result);
    return result > 32;
}

typedef BOOL(WINAPI *FlashWindowExFn)(PFLASHWINFO);
typedef BOOL(WINAPI *FlashWindowFn)(HWND, BOOL);

// Records the call, then passes it on, so the window really flashes and the module gets the real
// return value. Null parameters are passed on but not recorded.
BOOL WINAPI FakeFlashWindowEx(PFLASHWINFO info)
{
    if (Active && info)
        Active->Flashes.push_back({true, info->hwnd, info->dwFlags, info->uCount, info->dwTimeout});
    // Looked up on the first call and kept for later ones; if the lookup fails, the fake returns
    // FALSE.
    static auto real = reinterpret_cast<FlashWindowExFn>(GetProcAddress(GetModuleHandleA("user32.dll"),
                                                                        "FlashWindowEx"));
    return real ? real(info) : FALSE;
}

BOOL WINAPI FakeFlashWindow(HWND window, BOOL invert)
{
    // Put into the terms of FlashWindowEx so that both kinds of record compare alike: a true
    // invert counts as FLASHW_ALL, a false one as FLASHW_STOP, with a count of 1 and no timeout.
    if (Active)
        Active->Flashes.push_back({false, window, static_cast<DWORD>(invert ? FLASHW_ALL : FLASHW_STOP), 1, 0});
    static auto real = reinterpret_cast<FlashWindowFn>(GetProcAddress(GetModuleHandleA("user32.dll"),
                                                                      "FlashWindow"));
    return real ? real(window, invert) : FALSE;
}

// Recorded, never played: a test run stays silent.
BOOL WINAPI FakeMessageBeep(UINT type)
{
    if (Active)
        Active->Beeps.push_back(type);
    return TRUE;
}

// The machine's own addresses, as a lookup of its host name answers them: the module finds its address this way.
hostent *WSAAPI FakeGethostbyname(const char *)
{
    // The caller receives pointers into this storage, so it has to outlive the call. As with the
    // real function, the next lookup overwrites it and the caller must not free it.
    static hostent entry;
    static in_addr addresses[8];
    static char *list[9];
    if (!Active || Active->OwnAddresses.empty()) {
        WSASetLastError(WSANO_DATA);
        return nullptr;
    }
    // At most 8 addresses are answered and later ones are dropped; the ninth place in the list is
    // kept for the closing null.
    size_t count = std::min<size_t>(Active->OwnAddresses.size(), 8);
    for (size_t i = 0; i < count; ++i) {
        addresses[i].s_addr = inet_addr(Active->OwnAddresses[i].c_str());
        list[i] = reinterpret_cast<char *>(&addresses[i]);
    }
    list[count] = nullptr;
    static char name[] = "tolvaris-test-host";
    entry.h_name = name;
    // Points at the closing null of the address list, which reads as an empty list of aliases.
    entry.h_aliases = &list[count];
    entry.h_addrtype = AF_INET;
    entry.h_length = 4;
    entry.h_addr_list = list;
    return &entry;
}

// The real call returns the input now waiting in the high word and the input that is new since the
// last call in the low word. The fake gives the same bits in both, limited to the kinds asked for,
// and does not use them up.
DWORD WINAPI FakeGetQueueStatus(UINT flags)
{
    const UINT waiting = Active ? Active->QueueStatus & flags : 0;
    return MAKELONG(waiting, waiting);
}

// The monitors a test lays out (Xvfb gives Wine one): the real calls while it lays out none.
const uintptr_t FAKE_MONITOR_BASE = 0x4D0E0000;

// The added 1 keeps the base itself from being a handle: monitor 0 is base + 1, monitor 1 is base
// + 2. FakeMonitorInfo reverses this, so the two must change together.
HMONITOR FakeMonitorHandle(size_t index)
{
    return reinterpret_cast<HMONITOR>(FAKE_MONITOR_BASE + index + 1);
}

// Guards the monitor fakes: once this is true, Active is set and has at least one monitor, which
// FakeMonitorFor and FakeMonitorInfo rely on without checking again.
bool FakeMonitorsLaidOut()
{
    return Active && !Active->Monitors.empty();
}

// Shared area in square pixels. Rectangles that merely touch have a width or height of 0 and give
// 0; testing both sides also stops two negative sizes from multiplying into a positive area.
LONG Overlap(const RECT &a, const RECT &b)
{
    LONG width = std::min(a.right, b.right) - std::max(a.left, b.left);
    LONG height = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return width > 0 && height > 0 ? width * height : 0;
}

// Squared distance from the rectangle to the monitor, for MONITOR_DEFAULTTONEAREST.
long long Distance(const RECT &place, const RECT &monitor)
{
    // Right and bottom edges are exclusive, hence the 1: a place ending at 100 has its last pixel
    // at 99, which is 11 from a monitor starting at 110. The 0 applies when the two overlap on
    // this axis. Squares order the same way as distances, so no root is needed.
    long long dx = std::max<long long>({0, monitor.left - place.right + 1LL, place.left - monitor.right + 1LL});
    long long dy = std::max<long long>({0, monitor.top - place.bottom + 1LL, place.top - monitor.bottom + 1LL});
    return dx * dx + dy * dy;
}

// Picks the monitor with the largest overlap, and falls back on the flags only when there is none.
// With monitors at 0 to 1920 and 1920 to 3840, a window from 1800 to 2100 has 120 columns on the
// first and 180 on the second, so the second wins. The rectangle is a copy and may be widened
// here.
HMONITOR FakeMonitorFor(RECT place, DWORD flags)
{
    const std::vector<FakeMonitor> &monitors = Active->Monitors;
    // A point or an empty rectangle lies on the monitor that contains it.
    if (place.right <= place.left)
        place.right = place.left + 1;
    if (place.bottom <= place.top)
        place.bottom = place.top + 1;
    size_t best = monitors.size();
    LONG bestOverlap = 0;
    for (size_t i = 0; i < monitors.size(); ++i) {
        LONG overlap = Overlap(place, monitors[i].Whole);
        // Strictly greater, so on a tie the earlier monitor in the test's list is kept. The
        // nearest search below settles ties the same way.
        if (overlap > bestOverlap) {
            bestOverlap = overlap;
            best = i;
        }
    }
    if (best < monitors.size())
        return FakeMonitorHandle(best);
    if (flags == MONITOR_DEFAULTTOPRIMARY)
        return FakeMonitorHandle(0);
    if (flags != MONITOR_DEFAULTTONEAREST)
        return nullptr;
    best = 0;
    for (size_t i = 1; i < monitors.size(); ++i)
        if (Distance(place, monitors[i].Whole) < Distance(place, monitors[best].Whole))
            best = i;
    return FakeMonitorHandle(best);
}

HMONITOR WINAPI FakeMonitorFromRect(LPCRECT place, DWORD flags)
{
    if (!FakeMonitorsLaidOut())
        return MonitorFromRect(place, flags);
    return place ? FakeMonitorFor(*place, flags) : nullptr;
}

HMONITOR WINAPI FakeMonitorFromPoint(POINT point, DWORD flags)
{
    if (!FakeMonitorsLaidOut())
        return MonitorFromPoint(point, flags);
    // The point becomes a rectangle of one pixel, so a point on a shared edge belongs to the
    // monitor that starts there.
    return FakeMonitorFor({point.x, point.y, point.x + 1, point.y + 1}, flags);
}

HMONITOR WINAPI FakeMonitorFromWindow(HWND window, DWORD flags)
{
    RECT place;
    if (!FakeMonitorsLaidOut())
        return MonitorFromWindow(window, flags);
    // A window without a rectangle, such as one already destroyed, has no place to measure, so it
    // gets the primary monitor unless the caller asked for null.
    if (!GetWindowRect(window, &place))
        return flags == MONITOR_DEFAULTTONULL ? nullptr : FakeMonitorHandle(0);
    return FakeMonitorFor(place, flags);
}

// Serves the A and W fakes alike, since both receive the plain MONITORINFO. Only the two areas and
// the flags are written; the monitors must have been checked with FakeMonitorsLaidOut first.
template <typename Info> BOOL FakeMonitorInfo(HMONITOR monitor, Info *info)
{
    uintptr_t handle = reinterpret_cast<uintptr_t>(monitor);
    // Accepts just the handles made by FakeMonitorHandle for the current list. A real handle, or
    // one from a longer list laid out before, falls outside the range and fails the call.
    if (!info || handle <= FAKE_MONITOR_BASE || handle > FAKE_MONITOR_BASE + Active->Monitors.size())
        return FALSE;
    const FakeMonitor &fake = Active->Monitors[handle - FAKE_MONITOR_BASE - 1];
    info->rcMonitor = fake.Whole;
    info->rcWork = fake.Work;
    info->dwFlags = handle == FAKE_MONITOR_BASE + 1 ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}

BOOL WINAPI FakeGetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info)
{
    if (!FakeMonitorsLaidOut())
        return GetMonitorInfoA(monitor, info);
    return FakeMonitorInfo(monitor, info);
}

BOOL WINAPI FakeGetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info)
{
    if (!FakeMonitorsLaidOut())
        return GetMonitorInfoW(monitor, info);
    return FakeMonitorInfo(monitor, info);
}

BOOL WINAPI FakeEnumDisplayMonitors(HDC dc, LPCRECT clip, MONITORENUMPROC callback, LPARAM data)
{
    if (!FakeMonitorsLaidOut())
        return EnumDisplayMonitors(dc, clip, callback, data);
    for (size_t i = 0; i < Active->Monitors.size(); ++i) {
        // The callback receives the part of the monitor inside the clip rectangle, or all of it
        // without one. IntersectRect returns zero when nothing is shared, and that monitor is
        // skipped.
        RECT shown = Active->Monitors[i].Whole;
        if (clip && !IntersectRect(&shown, &shown, clip))
            continue;
        // A false return from the callback ends the enumeration early. No device context is
        // supplied, whatever the caller passed in.
        if (!callback(FakeMonitorHandle(i), nullptr, &shown, data))
            break;
    }
    return TRUE;
}

// One import to redirect. MessageBox marks the rows left alone when a test wants real message
// boxes.
struct BoundaryImport {
    const char *Library;
    const char *Function;
    const void *Fake;
    bool MessageBox;
};

// The casts to a plain pointer remove the type, so the compiler cannot check a row: each fake must
// match the signature and the WINAPI calling convention of the function it replaces, or the stack
// breaks at the call.
const BoundaryImport BOUNDARY_IMPORTS[] = {
    {"ws2_32.dll", "gethostbyname", reinterpret_cast<const void *>(FakeGethostbyname), false},
    {"user32.dll", "MessageBoxA", reinterpret_cast<const void *>(FakeMessageBoxA), true},
    {"user32.dll", "MessageBoxW", reinterpret_cast<const void *>(FakeMessageBoxW), true},
    {"user32.dll", "MessageBoxExA", reinterpret_cast<const void *>(FakeMessageBoxExA), true},
    {"user32.dll", "MessageBoxExW", reinterpret_cast<const void *>(FakeMessageBoxExW), true},
    {"user32.dll", "MessageBoxIndirectA", reinterpret_cast<const void *>(FakeMessageBoxIndirectA), true},
    {"user32.dll", "GetQueueStatus", reinterpret_cast<const void *>(FakeGetQueueStatus), false},
    {"user32.dll", "MonitorFromRect", reinterpret_cast<const void *>(FakeMonitorFromRect), false},
    {"user32.dll", "MonitorFromPoint", reinterpret_cast<const void *>(FakeMonitorFromPoint), false},
    {"user32.dll", "MonitorFromWindow", reinterpret_cast<const void *>(FakeMonitorFromWindow), false},
    {"user32.dll", "GetMonitorInfoA", reinterpret_cast<const void *>(FakeGetMonitorInfoA), false},
    {"user32.dll", "GetMonitorInfoW", reinterpret_cast<const void *>(FakeGetMonitorInfoW), false},
    {"user32.dll", "EnumDisplayMonitors", reinterpret_cast<const void *>(FakeEnumDisplayMonitors), false},
    {"user32.dll", "FlashWindowEx", reinterpret_cast<const void *>(FakeFlashWindowEx), false},
    {"user32.dll", "FlashWindow", reinterpret_cast<const void *>(FakeFlashWindow), false},
    {"user32.dll", "MessageBeep", reinterpret_cast<const void *>(FakeMessageBeep), false},
    {"comdlg32.dll", "GetOpenFileNameA", reinterpret_cast<const void *>(FakeGetOpenFileNameA), false},
    {"comdlg32.dll", "GetSaveFileNameA", reinterpret_cast<const void *>(FakeGetSaveFileNameA), false},
    {"comdlg32.dll", "GetOpenFileNameW", reinterpret_cast<const void *>(FakeGetOpenFileNameW), false},
    {"comdlg32.dll", "GetSaveFileNameW", reinterpret_cast<const void *>(FakeGetSaveFileNameW), false},
    {"comdlg32.dll", "CommDlgExtendedError", reinterpret_cast<const void *>(FakeCommDlgExtendedError), false},
    {"shell32.dll", "SHBrowseForFolderA", reinterpret_cast<const void *>(FakeSHBrowseForFolderA), false},
    {"shell32.dll", "ShellExecuteA", reinterpret_cast<const void *>(FakeShellExecuteA), false},
    {"shell32.dll", "ShellExecuteW", reinterpret_cast<const void *>(FakeShellExecuteW), false},
    {"shell32.dll", "ShellExecuteExA", reinterpret_cast<const void *>(FakeShellExecuteExA), false},
};

// Indexed by the MB_TYPEMASK bits, so the rows must stay in the numeric order of those constants,
// 0 to 6. A 0 marks a button the box does not have.
const int MESSAGE_BOX_BUTTONS[][3] = {
    {IDOK, 0, 0},                      // MB_OK
    {IDOK, IDCANCEL, 0},               // MB_OKCANCEL
    {IDABORT, IDRETRY, IDIGNORE},      // MB_ABORTRETRYIGNORE
    {IDYES, IDNO, IDCANCEL},           // MB_YESNOCANCEL
    {IDYES, IDNO, 0},                  // MB_YESNO
    {IDRETRY, IDCANCEL, 0},            // MB_RETRYCANCEL
    {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, // MB_CANCELTRYCONTINUE
};

} // namespace

int DefaultMessageBoxAnswer(UINT type)
{
    // MB_YESNO | MB_DEFBUTTON2 is row 4 with index 1, which gives IDNO. MB_OK with MB_DEFBUTTON2
    // finds a 0 and falls back to the first button, IDOK. An unknown type is treated as MB_OK.
    UINT buttons = type & MB_TYPEMASK;
    if (buttons >= sizeof MESSAGE_BOX_BUTTONS / sizeof MESSAGE_BOX_BUTTONS[0])
        buttons = 0;
    UINT index = (type & MB_DEFMASK) >> 8;
    if (index > 2 || MESSAGE_BOX_BUTTONS[buttons][index] == 0)
        index = 0;
    return MESSAGE_BOX_BUTTONS[buttons][index];
}

void Boundaries::AnswerMessageBox(int buttonId)
{
    MessageBoxAnswers.push_back([buttonId](const MessageBoxCall &) { return buttonId; });
}

void Boundaries::AnswerMessageBox(std::function<int(const MessageBoxCall &)> answer)
{
    MessageBoxAnswers.push_back(std::move(answer));
}

void Boundaries::AnswerFileDialog(const std::string &path)
{
    // Converted when queued, so the answer holds its own wide copy and the caller's string may go
    // away.
    std::wstring wide = Widen(path);
    FileAnswers.push_back([wide](const FileDialogCall &) { return std::optional<std::wstring>(wide); });
}

void Boundaries::AnswerFileDialog(const std::wstring &path)
{
    FileAnswers.push_back([path](const FileDialogCall &) { return std::optional<std::wstring>(path); });
}

void Boundaries::CancelFileDialog()
{
    FileAnswers.push_back([](const FileDialogCall &) { return std::optional<std::wstring>(); });
}

// Adapts an ANSI answer to the wide queue. An empty optional passes through as a cancel, while an
// empty string is an accepted dialog with an empty path.
void Boundaries::AnswerFileDialog(std::function<std::optional<std::string>(const FileDialogCall &)> answer)
{
    FileAnswers.push_back([answer](const FileDialogCall &call) -> std::optional<std::wstring> {
        std::optional<std::string> path = answer(call);
        if (!path)
            return std::nullopt;
        return Widen(*path);
    });
}

void Boundaries::AnswerFolder(const std::string &path)
{
    FolderAnswers.push_back({FolderAnswer::PATH, path, std::wstring()});
}

void Boundaries::AnswerFolder(const std::wstring &path)
{
    // The narrow copy is for the record and messages; the wide path is the one used to find the
    // folder.
    FolderAnswers.push_back({FolderAnswer::PATH, Narrow(path.c_str()), path});
}

void Boundaries::AnswerVirtualFolder()
{
    FolderAnswers.push_back({FolderAnswer::VIRTUAL, std::string(), std::wstring()});
}

void Boundaries::CancelFolder()
{
    FolderAnswers.push_back({FolderAnswer::CANCEL, std::string(), std::wstring()});
}

void Boundaries::AnswerShell(INT_PTR result)
{
    ShellResults.push_back(result);
}

// Forgets what was recorded but keeps the queued answers, the monitors, the queue status and the
// addresses. Not for use inside an answer function: the fakes complete their record by index after
// the answer returns.
void Boundaries::ClearRecords()
{
    MessageBoxes.clear();
    FileDialogs.clear();
    FolderBrowses.clear();
    ShellCalls.clear();
    Flashes.clear();
    Beeps.clear();
}

int Boundaries::NextMessageBoxAnswer(const MessageBoxCall &call)
{
    if (MessageBoxAnswers.empty())
        return DefaultMessageBoxAnswer(call.Type);
    // Taken off the queue before it runs, because the answer may bring up another box. That inner
    // box must get the next answer, not this one again, and the running function must not be
    // destroyed under itself.
    auto answer = std::move(MessageBoxAnswers.front());
    MessageBoxAnswers.pop_front();
    return answer(call);
}

std::optional<std::wstring> Boundaries::NextFileAnswer(const FileDialogCall &call)
{
    if (FileAnswers.empty())
        return std::nullopt;
    // Removed before it is called for the same reason as a message box answer: a nested dialog
    // then takes the following entry.
    auto answer = std::move(FileAnswers.front());
    FileAnswers.pop_front();
    return answer(call);
}

FolderAnswer Boundaries::NextFolderAnswer()
{
    if (FolderAnswers.empty())
        return {FolderAnswer::CANCEL, std::string(), std::wstring()};
    FolderAnswer answer = FolderAnswers.front();
    FolderAnswers.pop_front();
    return answer;
}

INT_PTR Boundaries::NextShellResult()
{
    if (ShellResults.empty())
        return 42;
    INT_PTR result = ShellResults.front();
    ShellResults.pop_front();
    return result;
}

std::vector<std::string> PatchBoundaryImports(HMODULE module, Boundaries *boundaries, bool patchMessageBoxes)
{
    // Set before the first import is changed, so a fake called from then on already finds its
    // records. The object must stay alive until ReleaseBoundaries.
    Active = boundaries;
    std::vector<std::string> patched;
    for (const BoundaryImport &import : BOUNDARY_IMPORTS) {
        if (import.MessageBox && !patchMessageBoxes)
            continue;
        // Imports for which PatchImport reports nothing patched are left out of the result, so a
        // caller can check that the ones it depends on, such as "user32.dll!MessageBeep", are
        // really redirected.
        if (PatchImport(module, import.Library, import.Function, import.Fake) > 0)
            patched.push_back(std::string(import.Library) + "!" + import.Function);
    }
    return patched;
}

// Does not restore the imports: the fakes stay in place and use their answers for no active
// Boundaries. The comparison keeps a late release of an old object from detaching a newer one.
void ReleaseBoundaries(Boundaries *boundaries)
{
    if (Active == boundaries)
        Active = nullptr;
}

} // namespace harness
