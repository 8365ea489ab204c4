// Transfer records: their release rule, the two lists, the lookups, and starting a transfer in either direction
// with its file, window and (outgoing) socket.
#include "base/Module.h"

#include <cderr.h>
#include <commdlg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "base/Strings.h"
#include "base/WidePaths.h"
#include "model/Names.h"
#include "res/resource.h"
#include "transfer/Transfer.h"
#include "transfer/TransferHistory.h"
#include "transfer/TransferText.h"
#include "transfer/TransferWindow.h"

// Creates, finds and releases transfer records, which own their strings, file handle, socket and
// window. StartSend and StartReceive allocate a zeroed record, fill it, give it a window and
// append it to the list of its direction. Before it is listed, a failure releases the record
// directly with ReleaseItem; once it is listed, it leaves through its window's WM_DESTROY or
// through ForgetTransfer. Because records start zeroed, 0 or null in a member means that there is
// nothing to close or free.
static const long OUTGOING_EVENTS = FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE;

// Takes the socket by reference and leaves 0 behind, so a second call does nothing and
// FindBySocket no longer matches the record.
void CloseTransferSocket(SOCKET &socket)
{
    if (socket != 0 && socket != INVALID_SOCKET) {
        shutdown(socket, SD_BOTH);
        closesocket(socket);
    }
    socket = 0;
}

void CloseTransferFile(Transfer *transfer)
{
    // CreateFileA reports failure as INVALID_HANDLE_VALUE and not as null, so both are kept away
    // from CloseHandle.
    if (transfer->File && transfer->File != INVALID_HANDLE_VALUE)
        CloseHandle(transfer->File);
    transfer->File = nullptr;
}

void SeekTransferFile(HANDLE file, uint32_t offset)
{
    // With a pointer for the high half, SetFilePointer takes the low half as unsigned. Without it,
    // offset 3,000,000,000 would be read as -1,294,967,296 and the seek would fail.
    LONG high = 0;
    SetFilePointer(file, static_cast<LONG>(offset), &high, FILE_BEGIN);
}

void ReleaseItem(Transfer *transfer)
{
    ForgetRetry(transfer);
    EndRest(transfer);
    CloseTransferSocket(transfer->Socket);
    free(transfer->Name);
    CloseTransferFile(transfer);
    if (transfer->Window)
        DestroyWindow(transfer->Window);
    free(transfer->SendBuffer);
    free(transfer->Path);
    free(transfer->WidePath);
    free(transfer);
}

void ReleaseItemArray(Transfer *transfers)
{
    // No transfer list holds arrays; the rule exists so that every element type has one.
    ReleaseItem(transfers);
}

// The two lists change only here: a transfer joins its direction's list when it starts, and leaves it when its
// window goes, when it cannot start after all, or at unload.
static LinkedList<Transfer> &ListOf(const Transfer *transfer)
{
    // Sending must be set before the record is appended and must not change afterwards, or removal
    // would look in the wrong list.
    return transfer->Sending ? OutgoingTransfers : IncomingTransfers;
}

static bool IsListed(const Transfer *transfer)
{
    for (ListNode<Transfer> *node = ListOf(transfer).Head; node; node = node->Next)
        if (node->Item == transfer)
            return true;
    return false;
}

// A transfer that never started (its window went while it was being set up) leaves no row.
void ForgetTransfer(Transfer *transfer)
{
    if (transfer->State != XFER_ENDED && IsListed(transfer))
        RecordTransferDropped(transfer);
    ListOf(transfer).Remove(transfer);
}

// Destroying a window releases its transfer from the list; a transfer whose window is already gone is released
// directly, so that the loop always ends.
static void ReleaseAll(LinkedList<Transfer> &list)
{
    while (list.Count > 0) {
        Transfer *transfer = list.Head->Item;
        if (transfer->Window && IsWindow(transfer->Window))
            DestroyWindow(transfer->Window);
        // Destroying the window may have released the record, so the old pointer is only compared
        // here, not followed. Count is tested first because an emptied list has no head to look
        // at.
        if (list.Count > 0 && list.Head->Item == transfer)
            list.Remove(transfer);
    }
}

// The download StartReceive is making while it asks the user about an existing file: its window is up, but it is
// in no list until the user has chosen.
static Transfer *Arriving;

void ReleaseTransfers()
{
    // Unloaded while the user is asked: the window goes now, and StartReceive, back from its dialog, gives up.
    if (Arriving && Arriving->Window)
        DestroyWindow(Arriving->Window);
    Arriving = nullptr;
    StopWatchingUser();
    ReleaseAll(OutgoingTransfers);
    ReleaseAll(IncomingTransfers);
}

// StartSend refuses a name found here, so a peer has at most one outgoing transfer at a time and
// the first match is the only one.
Transfer *FindOutgoingByName(const char *name)
{
    for (ListNode<Transfer> *node = OutgoingTransfers.Head; node; node = node->Next) {
        if (SameGameName(node->Item->Name, name))
            return node->Item;
    }
    return nullptr;
}

// The port is compared as StartReceive stored it, so the caller must pass it in the same byte
// order.
Transfer *FindIncomingByAddress(uint32_t address, uint16_t port)
{
    for (ListNode<Transfer> *node = IncomingTransfers.Head; node; node = node->Next) {
        if (node->Item->PeerAddress == address && node->Item->PeerPort == port)
            return node->Item;
    }
    return nullptr;
}

static Transfer *FindBySocket(LinkedList<Transfer> &list, SOCKET socket)
{
    // A record without a socket holds 0, so a search for 0 would otherwise return some unconnected
    // transfer.
    if (socket == 0 || socket == INVALID_SOCKET)
        return nullptr;
    for (ListNode<Transfer> *node = list.Head; node; node = node->Next) {
        if (node->Item->Socket == socket)
            return node->Item;
    }
    return nullptr;
}

Transfer *FindIncomingBySocket(SOCKET socket) { return FindBySocket(IncomingTransfers, socket); }
Transfer *FindOutgoingBySocket(SOCKET socket) { return FindBySocket(OutgoingTransfers, socket); }

// A socket for an outgoing transfer, bound from SendPortBase upward; false when none can be made or bound.
static bool MakeTransferSocket(Transfer *transfer)
{
    SOCKET made = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (made == INVALID_SOCKET)
        return false;
    // Also makes the socket non-blocking. Its events go to the host's window and not to the
    // transfer's own, and they carry the socket, by which the transfer can be looked up.
    WSAAsyncSelect(made, HostWindow(), SOCKET_NOTIFY, OUTGOING_EVENTS);
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    // The counter is 32 bits wide so that it can pass 0xFFFF and end the loop; a 16-bit one would
    // wrap to 0. If the first port is taken, the next one up is tried.
    for (uint32_t port = SendPortBase; port <= 0xFFFF; ++port) {
        local.sin_port = htons(static_cast<u_short>(port));
        if (bind(made, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0) {
            transfer->Socket = made;
            // Kept in host byte order, unlike sin_port.
            transfer->LocalPort = static_cast<uint16_t>(port);
            return true;
        }
    }
    closesocket(made);
    return false;
}

// The new socket may land on another port, so LocalPort has to be read again afterwards. On
// failure Socket stays 0.
bool RecreateTransferSocket(Transfer *transfer)
{
    CloseTransferSocket(transfer->Socket);
    return MakeTransferSocket(transfer);
}

void ShowNoTransferSocket()
{
    MessageBoxA(HostWindow(), "Could not open a network connection for the transfer.", "Error", MB_OK);
}

// "Could not open <title>: <the system's reason>.", for a file gone, locked or out of reach.
static void ShowCannotOpen(const char *title, DWORD error)
{
    char reason[512];
    SystemReason(error, reason, sizeof reason);
    char *text = JoinStrings({"Could not open ", title, ": ", reason, "."});
    MessageBoxA(HostWindow(), text ? text : "Could not open the file.", "Error", MB_OK | MB_ICONEXCLAMATION);
    free(text);
}

StartSendResult StartSend(const char *name, const wchar_t *path, const char *title, Transfer **started)
{
    *started = nullptr;
    if (FindOutgoingByName(name))
        return SEND_REFUSED;
    Transfer *transfer = static_cast<Transfer *>(calloc(1, sizeof(Transfer)));
    if (!transfer)
        return SEND_FAILED;
    transfer->File = CreateFileByWideName(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
    if (transfer->File == INVALID_HANDLE_VALUE) {
        transfer->File = nullptr;
        ShowCannotOpen(title, GetLastError());
        ReleaseItem(transfer);
        return SEND_FAILED;
    }
    transfer->Path = AnsiWithUnderscores(path);
    transfer->WidePath = CopyWide(path);
    // The protocol carries 32-bit sizes: a larger file would arrive as a short copy of itself.
    LARGE_INTEGER size = {};
    const bool sized = GetFileSizeEx(transfer->File, &size) != 0;
    if (!sized || size.QuadPart > 0xFFFFFFFFLL) {
        char *message = sized ? JoinStrings({title, " is 4 GiB or larger; files that large cannot be sent."})
                              : JoinStrings({"Could not read the size of ", transfer->Path ? transfer->Path : "",
                                             "."});
        MessageBoxA(HostWindow(), message ? message : "", sized ? "Sorry" : "Problem",
                    sized ? MB_OK | MB_ICONEXCLAMATION : MB_OK);
        free(message);
        ReleaseItem(transfer);
        return SEND_FAILED;
    }
    transfer->Sending = 1;
    transfer->Name = CopyString(name);
    transfer->FileSize = static_cast<uint32_t>(size.QuadPart);
    transfer->State = XFER_OFFERED;

    HWND window = CreateTransferWindow(transfer, name, title);
    if (window)
        ShowTransferWindow(transfer);
    ListOf(transfer).Append(transfer);
    if (!window || !MakeTransferSocket(transfer)) {
        // An offer without a socket could never be answered: the transfer goes at once, window and all. It was
        // never offered, so it leaves no row in the transfer history.
        transfer->State = XFER_ENDED;
        ShowNoTransferSocket();
        if (transfer->Window)
            DestroyWindow(transfer->Window);
        else
            ForgetTransfer(transfer);
        return SEND_FAILED;
    }
    *started = transfer;
    return SEND_STARTED;
}

bool ChooseTransferFile(bool save, HWND owner, const wchar_t *filter, const wchar_t *caption, wchar_t *path,
                        size_t pathSize, wchar_t *title, size_t titleSize)
{
    title[0] = 0;
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path;
    dialog.nMaxFile = static_cast<DWORD>(pathSize);
    dialog.lpstrFileTitle = title;
    dialog.nMaxFileTitle = static_cast<DWORD>(titleSize);
    dialog.lpstrTitle = caption;
    if (!save)
        dialog.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    if (save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog))
        return true;
    // Not a cancel: the dialog could not hand the path over.
    if (CommDlgExtendedError() == FNERR_BUFFERTOOSMALL) {
        char limit[16];
        snprintf(limit, sizeof limit, "%u", static_cast<unsigned>(pathSize - 1));
        char *text = JoinStrings({"Could not open the chosen file: its path is longer than ", limit,
                                  " characters."});
        MessageBoxA(owner, text ? text : "", "Error", MB_OK | MB_ICONEXCLAMATION);
        free(text);
    }
    return false;
}

static bool SaveDialog(HWND owner, const char *initial, wchar_t *path, size_t pathSize, wchar_t *title,
                       size_t titleSize)
{
    path[0] = 0;
    if (wchar_t *wide = WideFromAnsi(initial)) {
        wcsncpy(path, wide, pathSize - 1);
        path[pathSize - 1] = 0;
        free(wide);
    }
    return ChooseTransferFile(true, owner, L"All Files\0*.*\0", L"Save file as", path, pathSize, title, titleSize);
}

Transfer *StartReceive(const char *name, uint32_t address, uint16_t port, const wchar_t *path, const char *title)
{
    for (ListNode<Transfer> *node = IncomingTransfers.Head; node; node = node->Next) {
        if (SameGameName(node->Item->Name, name) || node->Item->PeerAddress == address) {
            MessageBoxA(HostWindow(), "You already are receiving a file from this user", "Error", MB_OK);
            return nullptr;
        }
    }
    Transfer *transfer = static_cast<Transfer *>(calloc(1, sizeof(Transfer)));
    if (!transfer)
        return nullptr;
    transfer->Sending = 0;
    transfer->Name = CopyString(name);
    transfer->Path = AnsiWithUnderscores(path);
    transfer->WidePath = CopyWide(path);
    transfer->State = XFER_WAITING_FOR_SENDER;
    transfer->PeerAddress = address;
    transfer->PeerPort = port;

    if (!CreateTransferWindow(transfer, name, title)) {
        ReleaseItem(transfer);
        return nullptr;
    }

    wchar_t chosen[TRANSFER_PATH_SIZE];
    wchar_t chosenTitle[TRANSFER_TITLE_SIZE];
    Arriving = transfer;
    for (;;) {
        if (!transfer->WidePath) {
            ReleaseItem(transfer);
            return nullptr;
        }
        transfer->File = CreateFileByWideName(transfer->WidePath, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING,
                                              FILE_ATTRIBUTE_NORMAL);
        if (transfer->File == INVALID_HANDLE_VALUE) {
            transfer->File = CreateFileByWideName(transfer->WidePath, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW,
                                                  FILE_ATTRIBUTE_NORMAL);
            if (transfer->File == INVALID_HANDLE_VALUE) {
                transfer->File = nullptr;
                MessageBoxA(HostWindow(), "ERROR:  Could not access file.  It may be in use.", "Error", MB_OK);
                Arriving = nullptr;
                ReleaseItem(transfer);
                return nullptr;
            }
            transfer->BytesDone = transfer->FileSize = 0;
            break;
        }
        int choice = AskAboutExistingFile();
        if (!transfer->Window) {
            ReleaseItem(transfer);
            return nullptr;
        }
        if (choice == IDC_EXISTING_OVERWRITE) {
            SetFilePointer(transfer->File, 0, nullptr, FILE_BEGIN);
            SetEndOfFile(transfer->File);
            transfer->BytesDone = transfer->FileSize = 0;
            break;
        }
        if (choice == IDC_EXISTING_RESUME) {
            uint32_t offset = ResumeOffset(GetFileSize(transfer->File, nullptr));
            SeekTransferFile(transfer->File, offset);
            transfer->BytesDone = offset;
            break;
        }
        CloseTransferFile(transfer);
        if (!SaveDialog(HostWindow(), title, chosen, TRANSFER_PATH_SIZE, chosenTitle, TRANSFER_TITLE_SIZE) ||
            !transfer->Window) {
            Arriving = nullptr;
            ReleaseItem(transfer);
            return nullptr;
        }
        free(transfer->Path);
        free(transfer->WidePath);
        transfer->Path = AnsiWithUnderscores(chosen);
        transfer->WidePath = CopyWide(chosen);
    }
    Arriving = nullptr;
    ShowTransferStartBytes(transfer);
    ShowTransferWindow(transfer);
    ListOf(transfer).Append(transfer);
    return transfer;
}
