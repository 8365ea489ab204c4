// Transfer windows (one per transfer, released with it) and the Existing File dialog. Nothing else sets a
// transfer window's texts or controls.
#include "transfer/TransferWindow.h"

#include "base/Module.h"

#include <commctrl.h>
#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include "base/Dpi.h"
#include "base/Strings.h"
#include "base/TopWindows.h"
#include "base/WindowRecord.h"
#include "model/Settings.h"
#include "res/resource.h"
#include "transfer/Transfer.h"
#include "transfer/TransferText.h"

// Builds and updates the transfer windows and turns their messages into actions on the transfer.
// The window and its record point at each other: the record through its Window member, the window
// through its user data, which WM_INITDIALOG sets and WM_DESTROY clears. Destroying the window is
// therefore what ends a transfer's life: ReleaseTransferOf cuts both links and has the record
// forgotten. The Show functions compare against or fill the record's Shown members, so that
// unchanged controls are not redrawn. The Existing File dialog is separate and modal, and hands
// back only a button id.
static const char CANCEL_QUESTION[] = "This will cancel the transfer.  Continue?";

static Transfer *TransferOf(HWND window)
{
    return RecordOf<Transfer>(window);
}

static void SetWindowNumber(HWND window, int id, uint32_t value)
{
    // 10 digits at most.
    char text[16];
    snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(value));
    SetDlgItemTextA(window, id, text);
}

// The template puts the figure of bytes moved one dialog unit above its label, which at 96 DPI is a pixel and
// grows with the scale; at any other scale the figure stands level with its label.
static void AlignBytesWithLabel(HWND window)
{
    if (DpiGet(window) == BASE_DPI)
        return;
    HWND label = GetDlgItem(window, IDC_BYTES_LABEL);
    HWND figure = GetDlgItem(window, IDC_BYTES);
    RECT labelRect, figureRect;
    GetWindowRect(label, &labelRect);
    GetWindowRect(figure, &figureRect);
    POINT at = {figureRect.left, labelRect.top};
    ScreenToClient(window, &at);
    SetWindowPos(figure, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND CreateTransferWindow(Transfer *transfer, const char *peerName, const char *fileTitle)
{
    HWND window = CreateDialogParamA(ModuleInstance, MAKEINTRESOURCEA(IDD_TRANSFER), nullptr, TransferDlgProc,
                                     reinterpret_cast<LPARAM>(transfer));
    if (!window)
        return nullptr;
    transfer->Window = window;
    // The window's own icon rather than its class's: the class is the system's dialog class, which every dialog
    // of the host's process shares.
    SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(ModuleIcon));
    SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(ModuleIcon));
    char *title = JoinStrings({transfer->Sending ? "Sending to " : "Downloading from ", peerName});
    SetWindowTextA(window, title ? title : "");
    free(title);
    SetDlgItemTextA(window, IDC_SPEED, "Connecting...");
    SetDlgItemTextA(window, IDC_BYTES, "0");
    SetDlgItemTextA(window, IDC_FNAME, fileTitle);
    SendDlgItemMessageA(window, IDC_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    AlignBytesWithLabel(window);
    if (transfer->Sending) {
        SetDlgItemTextA(window, IDC_BYTES_LABEL, "Sent:");
        SetWindowNumber(window, IDC_BYTES, 0);
        SetWindowNumber(window, IDC_FSIZE, transfer->FileSize);
        transfer->ShownSize = transfer->FileSize;
        ShowWindow(GetDlgItem(window, IDC_OPEN_FILE), SW_HIDE);
        ShowWindow(GetDlgItem(window, IDC_OPEN_FOLDER), SW_HIDE);
    } else {
        SetWindowNumber(window, IDC_FSIZE, 0);
    }
    return window;
}

void ShowTransferWindow(Transfer *transfer)
{
    const int at = DpiScale(DpiGet(transfer->Window), transfer->Sending ? 275 : 250);
    UINT flags = SWP_NOSIZE | SWP_SHOWWINDOW;
    if (!Settings.TransfersOnTop)
        flags |= SWP_NOZORDER;
    SetWindowPos(transfer->Window, HWND_TOPMOST, at, at, 0, 0, flags);
}

void ShowTransferProgress(Transfer *transfer)
{
    HWND window = transfer->Window;
    if (!window)
        return;
    // Read once, so that the bar, the counter and ShownBytes all stand for the same count.
    const uint32_t done = transfer->BytesDone;
    uint32_t percent = ProgressPercent(done, transfer->FileSize);
    if (percent != transfer->ShownPercent) {
        SendDlgItemMessageA(window, IDC_PROGRESS, PBM_SETPOS, percent, 0);
        transfer->ShownPercent = percent;
    }
    if (done != transfer->ShownBytes)
        SetWindowNumber(window, IDC_BYTES, done);
    transfer->ShownBytes = done;
    // A download's window starts with size 0; the real size appears here once FileSize has been
    // filled in.
    if (transfer->ShownSize != transfer->FileSize) {
        SetWindowNumber(window, IDC_FSIZE, transfer->FileSize);
        transfer->ShownSize = transfer->FileSize;
    }
    transfer->ShownTick = GetTickCount();
    transfer->CountersShown = true;
    // Painted now rather than left waiting: a repaint that waits in the queue makes the transfer step aside.
    UpdateWindow(window);
}

void ShowTransferStartBytes(Transfer *transfer)
{
    if (transfer->Window)
        SetWindowNumber(transfer->Window, IDC_BYTES, transfer->BytesDone);
}

void ShowTransferSpeed(Transfer *transfer, uint32_t bytesPerSecond)
{
    if (!transfer->Window)
        return;
    char number[16];
    snprintf(number, sizeof number, "%lu", static_cast<unsigned long>(bytesPerSecond));
    char *speed = JoinStrings({number, " bytes/sec"});
    if (speed)
        SetDlgItemTextA(transfer->Window, IDC_SPEED, speed);
    free(speed);
}

// Changes texts only. Whether the button now labelled "Close" still asks its question depends on
// State being XFER_ENDED, which is not set here.
void ShowTransferEnded(Transfer *transfer, const char *title, const char *speed)
{
    if (!transfer->Window)
        return;
    SetWindowTextA(transfer->Window, title);
    SetDlgItemTextA(transfer->Window, IDC_CANCEL_TRANSFER, "Close");
    if (speed)
        SetDlgItemTextA(transfer->Window, IDC_SPEED, speed);
}

void ShowDownloadFinished(Transfer *transfer)
{
    if (transfer->Window) {
        EnableWindow(GetDlgItem(transfer->Window, IDC_OPEN_FILE), TRUE);
        EnableWindow(GetDlgItem(transfer->Window, IDC_OPEN_FOLDER), TRUE);
    }
    ShowTransferEnded(transfer, "Finished downloading.", nullptr);
}

void ShowTransferDeclined(Transfer *transfer)
{
    ShowTransferEnded(transfer, "Transfer Declined", "Transfer Declined");
    // A window that is already in front needs no flashing.
    if (transfer->Window && GetForegroundWindow() != transfer->Window)
        FlashUntilForeground(transfer->Window);
}

static void SetTopmostAll(const LinkedList<Transfer> &list, bool onTop)
{
    for (ListNode<Transfer> *node = list.Head; node; node = node->Next)
        SetTopmost(node->Item->Window, onTop);
}

// Reaches only the windows of listed transfers and leaves Settings alone; a window shown later
// takes its place from Settings.TransfersOnTop in ShowTransferWindow.
void SetTransferWindowsOnTop(bool onTop)
{
    SetTopmostAll(OutgoingTransfers, onTop);
    SetTopmostAll(IncomingTransfers, onTop);
}

static void CancelOrClose(HWND window, Transfer *transfer)
{
    // The question box runs its own message loop, so the transfer can move on while it is open.
    // After the answer only the window handle is used, not the record.
    if (transfer && transfer->State != XFER_ENDED &&
        MessageBoxA(window, CANCEL_QUESTION, "Checking", MB_OKCANCEL) != IDOK)
        return;
    DestroyWindow(window);
}

// By the file's wide name, which the shell takes whatever the code page; a shell that cannot open it is reported
// with the name as the box can show it.
static void OpenReceivedFile(HWND window, Transfer *transfer)
{
    if (!transfer || !transfer->WidePath || !transfer->Path)
        return;
    INT_PTR result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(window, L"open", transfer->WidePath, nullptr, L"C:\\", SW_SHOWDEFAULT));
    // Results of 32 and below are the shell's errors: nothing was opened.
    if (result > 32)
        return;
    char *text = JoinStrings({"Could not open ", transfer->Path, "."});
    if (!text)
        return;
    MessageBoxA(window, text, "Sorry", MB_OK | MB_ICONEXCLAMATION);
    free(text);
}

// Explorer opens the folder with the file selected, by the file's wide name; like Open, a shell that cannot do it
// is reported.
void ShowFileInFolder(HWND owner, const wchar_t *widePath, const char *shownPath)
{
    const wchar_t prefix[] = L"/select,\"";
    size_t length = wcslen(prefix) + wcslen(widePath) + 2;
    wchar_t *parameters = static_cast<wchar_t *>(malloc(length * sizeof(wchar_t)));
    if (!parameters)
        return;
    wcscpy(parameters, prefix);
    wcscat(parameters, widePath);
    wcscat(parameters, L"\"");
    INT_PTR result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(owner, L"open", L"explorer", parameters, L"C:\\", SW_SHOWNORMAL));
    free(parameters);
    if (result > 32)
        return;
    char *text = JoinStrings({"Could not open the folder of ", shownPath, "."});
    if (!text)
        return;
    MessageBoxA(owner, text, "Sorry", MB_OK | MB_ICONEXCLAMATION);
    free(text);
}

static void OpenReceivedFolder(HWND window, Transfer *transfer)
{
    if (transfer && transfer->WidePath && transfer->Path)
        ShowFileInFolder(window, transfer->WidePath, transfer->Path);
}

static void ReleaseTransferOf(HWND window)
{
    Transfer *transfer = TransferOf(window);
    if (!transfer)
        return;
    UntieRecord(window);
    // Releasing destroys a window it still holds; this one is already on its way.
    transfer->Window = nullptr;
    ForgetTransfer(transfer);
}

INT_PTR CALLBACK TransferDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    TiedDialogRecord<Transfer>(window, message, lParam);
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_CANCEL_TRANSFER)
            CancelOrClose(window, TransferOf(window));
        else if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_OPEN_FILE)
            OpenReceivedFile(window, TransferOf(window));
        else if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_OPEN_FOLDER)
            OpenReceivedFolder(window, TransferOf(window));
        return FALSE;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            CancelOrClose(window, TransferOf(window));
            // Handled: the window may be gone already, and the default handling has nothing left to do.
            return TRUE;
        }
        return (wParam & 0xFFF0) == SC_MAXIMIZE;
    case WM_TIMER:
        if (wParam == PROGRESS_TIMER) {
            if (Transfer *transfer = TransferOf(window))
                OnProgressTimer(transfer);
            return TRUE;
        }
        if (wParam == WAKE_TIMER) {
            if (Transfer *transfer = TransferOf(window))
                OnWakeTimer(transfer);
            return TRUE;
        }
        return FALSE;
    case TRANSFER_WAKE:
        if (Transfer *transfer = TransferOf(window))
            OnWakeTimer(transfer);
        return TRUE;
    case WM_DESTROY:
        ReleaseTransferOf(window);
        return FALSE;
    }
    return FALSE;
}

int AskAboutExistingFile()
{
    INT_PTR choice = DialogBoxParamA(ModuleInstance, MAKEINTRESOURCEA(IDD_EXISTING_FILE), HostWindow(),
                                     ExistingFileDlgProc, 0);
    // DialogBoxParamA returns 0 or -1 when the dialog cannot be run. These fall to
    // IDC_EXISTING_OTHER, so a failure cannot be taken for consent to overwrite.
    if (choice == IDC_EXISTING_OVERWRITE || choice == IDC_EXISTING_RESUME)
        return static_cast<int>(choice);
    return IDC_EXISTING_OTHER;
}

INT_PTR CALLBACK ExistingFileDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_EXISTING_OVERWRITE:
        case IDC_EXISTING_RESUME:
        case IDC_EXISTING_OTHER:
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        case IDCANCEL:
            // Esc, or a host ending the module's modal loops before it unloads it: as the close box.
            EndDialog(dialog, IDC_EXISTING_OTHER);
            return TRUE;
        }
        return FALSE;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            EndDialog(dialog, IDC_EXISTING_OTHER);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}
