// Transfer records: their release rule, the lookups, and starting a transfer in either direction with its file,
// window and (outgoing) socket.
#include "base/Module.h"

#include <commdlg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/Strings.h"
#include "model/Names.h"
#include "res/resource.h"
#include "transfer/Transfer.h"

static const long OUTGOING_EVENTS = FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE;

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
    if (transfer->File && transfer->File != INVALID_HANDLE_VALUE)
        CloseHandle(transfer->File);
    transfer->File = nullptr;
}

void SeekTransferFile(HANDLE file, uint32_t offset)
{
    LONG high = 0;
    SetFilePointer(file, static_cast<LONG>(offset), &high, FILE_BEGIN);
}

void ReleaseItem(Transfer *transfer)
{
    if (RetryTransfer == transfer)
        RetryTransfer = nullptr;
    CloseTransferSocket(transfer->Socket);
    free(transfer->Name);
    CloseTransferFile(transfer);
    if (transfer->Window)
        DestroyWindow(transfer->Window);
    free(transfer->SendBuffer);
    free(transfer->Path);
    free(transfer);
}

void ReleaseItemArray(Transfer *transfers)
{
    // No transfer list holds arrays; the rule exists so that every element type has one.
    ReleaseItem(transfers);
}

Transfer *FindOutgoingByName(const char *name)
{
    for (ListNode<Transfer> *node = OutgoingTransfers.Head; node; node = node->Next) {
        if (SameGameName(node->Item->Name, name))
            return node->Item;
    }
    return nullptr;
}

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

void SetWindowNumber(HWND window, int id, uint32_t value)
{
    char text[16];
    snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(value));
    SetDlgItemTextA(window, id, text);
}

// A socket for an outgoing transfer, bound from SendPortBase upward; false when none can be made or bound.
static bool MakeTransferSocket(Transfer *transfer)
{
    SOCKET made = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (made == INVALID_SOCKET)
        return false;
    WSAAsyncSelect(made, HostWindow(), SOCKET_NOTIFY, OUTGOING_EVENTS);
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    for (uint32_t port = SendPortBase; port <= 0xFFFF; ++port) {
        local.sin_port = htons(static_cast<u_short>(port));
        if (bind(made, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0) {
            transfer->Socket = made;
            transfer->LocalPort = static_cast<uint16_t>(port);
            return true;
        }
    }
    closesocket(made);
    return false;
}

bool RecreateTransferSocket(Transfer *transfer)
{
    CloseTransferSocket(transfer->Socket);
    return MakeTransferSocket(transfer);
}

void ShowNoTransferSocket()
{
    MessageBoxA(HostWindow(), "Could not open a network connection for the transfer.", "Error", MB_OK);
}

StartSendResult StartSend(const char *name, const char *path, const char *title, Transfer **started)
{
    *started = nullptr;
    if (FindOutgoingByName(name))
        return SEND_REFUSED;
    Transfer *transfer = static_cast<Transfer *>(calloc(1, sizeof(Transfer)));
    if (!transfer)
        return SEND_FAILED;
    transfer->File = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (transfer->File == INVALID_HANDLE_VALUE) {
        transfer->File = nullptr;
        MessageBoxA(HostWindow(), "Could not access file.", "Error", MB_OK | MB_ICONEXCLAMATION);
        ReleaseItem(transfer);
        return SEND_FAILED;
    }
    // The protocol carries 32-bit sizes: a larger file would arrive as a short copy of itself.
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(transfer->File, &size) || size.QuadPart > 0xFFFFFFFFLL) {
        char message[96 + TRANSFER_TITLE_SIZE];
        snprintf(message, sizeof message, "%s is 4 GiB or larger; files that large cannot be sent.", title);
        MessageBoxA(HostWindow(), message, "Sorry", MB_OK | MB_ICONEXCLAMATION);
        ReleaseItem(transfer);
        return SEND_FAILED;
    }
    transfer->Path = CopyString(path);
    transfer->Sending = 1;
    transfer->Name = CopyString(name);
    transfer->FileSize = static_cast<uint32_t>(size.QuadPart);
    transfer->State = XFER_OFFERED;

    char caption[64 + HOST_FIELD_SIZE];
    snprintf(caption, sizeof caption, "Sending to %s", name);
    HWND window = CreateTransferWindow(transfer, caption, title);
    if (window) {
        SetDlgItemTextA(window, IDC_BYTES_LABEL, "Sent:");
        SetWindowNumber(window, IDC_BYTES, 0);
        SetWindowNumber(window, IDC_FSIZE, transfer->FileSize);
        transfer->ShownSize = transfer->FileSize;
        ShowWindow(GetDlgItem(window, IDC_OPEN_FILE), SW_HIDE);
        ShowWindow(GetDlgItem(window, IDC_OPEN_FOLDER), SW_HIDE);
        ShowTransferWindow(transfer);
    }
    OutgoingTransfers.Append(transfer);
    if (!window || !MakeTransferSocket(transfer)) {
        // An offer without a socket could never be answered: the transfer goes at once, window and all.
        ShowNoTransferSocket();
        if (transfer->Window)
            DestroyWindow(transfer->Window);
        else
            OutgoingTransfers.Remove(transfer);
        return SEND_FAILED;
    }
    *started = transfer;
    return SEND_STARTED;
}

bool ChooseTransferFile(bool save, HWND owner, const char *filter, const char *caption, char *path, size_t pathSize,
                        char *title, size_t titleSize)
{
    title[0] = 0;
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path;
    dialog.nMaxFile = static_cast<DWORD>(pathSize);
    dialog.lpstrFileTitle = title;
    dialog.nMaxFileTitle = static_cast<DWORD>(titleSize);
    dialog.lpstrTitle = caption;
    if (save)
        return GetSaveFileNameA(&dialog) != 0;
    dialog.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    return GetOpenFileNameA(&dialog) != 0;
}

static bool SaveDialog(HWND owner, const char *initial, char *path, size_t pathSize, char *title, size_t titleSize)
{
    strncpy(path, initial, pathSize - 1);
    path[pathSize - 1] = 0;
    return ChooseTransferFile(true, owner, "All Files\0*.*\0", "Save file as", path, pathSize, title, titleSize);
}

Transfer *StartReceive(const char *name, uint32_t address, uint16_t port, const char *path, const char *title)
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
    transfer->Path = CopyString(path);
    transfer->State = XFER_WAITING_FOR_SENDER;
    transfer->PeerAddress = address;
    transfer->PeerPort = port;

    char caption[64 + HOST_FIELD_SIZE];
    snprintf(caption, sizeof caption, "Downloading from %s", name);
    HWND window = CreateTransferWindow(transfer, caption, title);
    if (!window) {
        ReleaseItem(transfer);
        return nullptr;
    }
    SetWindowNumber(window, IDC_FSIZE, 0);

    char chosen[TRANSFER_PATH_SIZE];
    char chosenTitle[TRANSFER_TITLE_SIZE];
    for (;;) {
        transfer->File = CreateFileA(transfer->Path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        if (transfer->File == INVALID_HANDLE_VALUE) {
            transfer->File = CreateFileA(transfer->Path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
            if (transfer->File == INVALID_HANDLE_VALUE) {
                transfer->File = nullptr;
                MessageBoxA(HostWindow(), "ERROR:  Could not access file.  It may be in use.", "Error", MB_OK);
                ReleaseItem(transfer);
                return nullptr;
            }
            SetWindowNumber(window, IDC_BYTES, 0);
            transfer->BytesDone = transfer->FileSize = 0;
            break;
        }
        int choice = AskAboutExistingFile();
        if (choice == IDC_EXISTING_OVERWRITE) {
            SetFilePointer(transfer->File, 0, nullptr, FILE_BEGIN);
            SetEndOfFile(transfer->File);
            transfer->BytesDone = transfer->FileSize = 0;
            SetWindowNumber(window, IDC_BYTES, 0);
            break;
        }
        if (choice == IDC_EXISTING_RESUME) {
            DWORD size = GetFileSize(transfer->File, nullptr);
            // The end of a broken download may be damaged: its last 5000 bytes are always fetched again.
            uint32_t offset = size > 5000 ? size - 5000 : 0;
            SeekTransferFile(transfer->File, offset);
            transfer->BytesDone = offset;
            SetWindowNumber(window, IDC_BYTES, offset);
            break;
        }
        CloseTransferFile(transfer);
        if (!SaveDialog(HostWindow(), title, chosen, sizeof chosen, chosenTitle, sizeof chosenTitle)) {
            ReleaseItem(transfer);
            return nullptr;
        }
        free(transfer->Path);
        transfer->Path = CopyString(chosen);
    }
    ShowTransferWindow(transfer);
    IncomingTransfers.Append(transfer);
    return transfer;
}
