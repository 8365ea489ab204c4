// Transfer negotiation: offering a file, the three transfer lines inside whispers, and the File Transfer Request.
#include "base/Module.h"

#include <commdlg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/Strings.h"
#include "base/WindowRecord.h"
#include "model/GameLines.h"
#include "model/Names.h"
#include "model/Settings.h"
#include "res/resource.h"
#include "transfer/ListenSocket.h"
#include "transfer/Transfer.h"
#include "transfer/TransferText.h"
#include "transfer/TransferWindow.h"

static const char NO_OWN_ADDRESS[] = "Tolvaris could not find this computer's network address, so no file can be "
                                 "sent or received.";

// The offer a File Transfer Request dialog asks about, kept as the dialog's user data and freed with it.
struct TransferRequest {
    char *PendingName;
    char *PendingFile;
    uint32_t PendingAddress; // network byte order
    uint16_t PendingPort;    // network byte order
};

// The open File Transfer Request dialog, or null: there is at most one, and an offer meanwhile is declined.
static HWND RequestDialog;

bool OwnAddressText(char *text, size_t size)
{
    char hostName[512] = {};
    if (gethostname(hostName, sizeof hostName) != 0)
        return false;
    hostName[sizeof hostName - 1] = 0;
    hostent *found = gethostbyname(hostName);
    if (!found || found->h_addrtype != AF_INET || !found->h_addr_list || !found->h_addr_list[0])
        return false;
    int last = 0;
    while (found->h_addr_list[last + 1])
        ++last;
    in_addr address;
    memcpy(&address, found->h_addr_list[last], sizeof address);
    snprintf(text, size, "%s", inet_ntoa(address));
    return true;
}

// The player name is in game form already; it is null when memory for its copy ran out.
static void SendDecline(const char *name)
{
    if (name)
        SendGameLine(TransferDeclineLine(name));
}

static void ShowNoAddress(HWND owner)
{
    MessageBoxA(owner, NO_OWN_ADDRESS, "Error", MB_OK | MB_ICONEXCLAMATION);
}

// The offer once the file is known, whether from the open dialog or dropped on a window.
static void OfferChosenFile(const char *name, const char *path, const char *title)
{
    char *gameName = CopyString(name);
    if (!gameName)
        return;
    ToGameForm(gameName);
    char address[64];
    if (!OwnAddressText(address, sizeof address)) {
        ShowNoAddress(HostWindow());
        free(gameName);
        return;
    }
    Transfer *transfer = nullptr;
    StartSendResult result = StartSend(gameName, path, title, &transfer);
    if (result == SEND_REFUSED)
        MessageBoxA(HostWindow(), "There is already a file transfer with this user.", "Hold on",
                    MB_OK | MB_ICONEXCLAMATION);
    if (result == SEND_STARTED)
        SendGameLine(TransferOfferLine(gameName, address, transfer->LocalPort, title));
    free(gameName);
}

void OfferFile(const char *name)
{
    // The dialog runs a modal loop in which the caller's name may go.
    char *copy = CopyString(name);
    if (!copy)
        return;
    char path[TRANSFER_PATH_SIZE] = {};
    char title[TRANSFER_TITLE_SIZE] = {};
    if (ChooseTransferFile(false, HostWindow(), "All Files\0*.*\0", "Select file to send", path, sizeof path, title,
                           sizeof title))
        OfferChosenFile(copy, path, title);
    free(copy);
}

const char *FileTitleOf(const char *path)
{
    const char *title = path;
    for (const char *c = path; *c; ++c)
        if (*c == '\\' || *c == '/' || *c == ':')
            title = c + 1;
    return title;
}

void OfferPath(const char *name, const char *path)
{
    OfferChosenFile(name, path, FileTitleOf(path));
}

static uint32_t AddressFromText(const char *text, size_t length)
{
    char address[64];
    if (length >= sizeof address)
        return INADDR_NONE;
    memcpy(address, text, length);
    address[length] = 0;
    return inet_addr(address);
}

static void OnDecline(const char *name)
{
    Transfer *transfer = FindOutgoingByName(name);
    // Only an offer still waiting for its answer can be declined; a late or repeated line must not end a
    // transfer that is under way.
    if (!transfer || transfer->State != XFER_OFFERED)
        return;
    ShowTransferDeclined(transfer);
    transfer->State = XFER_ENDED;
}

void HandleTransferWhisper(HostEventRecord *record)
{
    TransferLine line = ParseTransferLine(record->Text);
    switch (line.Kind) {
    case TRANSFER_LINE_NONE:
        break;
    case TRANSFER_LINE_DECLINE:
        OnDecline(record->Name);
        break;
    case TRANSFER_LINE_ACCEPT:
        if (!line.HasAddress)
            break;
        if (Transfer *transfer = FindOutgoingByName(record->Name)) {
            // Only an offer still waiting for its answer connects; a repeated accept must not restart a transfer.
            if (transfer->State == XFER_OFFERED)
                ConnectTransfer(transfer, AddressFromText(line.Address, line.AddressLength),
                                htons(PortFromText(line.Port, line.PortLength)));
        }
        break;
    case TRANSFER_LINE_OFFER:
        if (Settings.AutoDeclineTransfers) {
            SendDecline(record->Name);
            break;
        }
        if (!line.HasAddress)
            break;
        ShowTransferRequest(record->Name, line.File, AddressFromText(line.Address, line.AddressLength),
                            htons(PortFromText(line.Port, line.PortLength)));
        break;
    }
}

static TransferRequest *RequestOf(HWND dialog)
{
    return RecordOf<TransferRequest>(dialog);
}

static void ReleaseRequest(TransferRequest *request)
{
    if (!request)
        return;
    free(request->PendingName);
    free(request->PendingFile);
    free(request);
}

void ShowTransferRequest(const char *name, const char *file, uint32_t address, uint16_t port)
{
    if (RequestDialog) {
        SendDecline(name);
        return;
    }
    TransferRequest *request = static_cast<TransferRequest *>(calloc(1, sizeof(TransferRequest)));
    if (request) {
        request->PendingName = CopyString(name);
        request->PendingFile = CopyString(file);
        request->PendingAddress = address;
        request->PendingPort = port;
    }
    if (!request || !request->PendingName || !request->PendingFile) {
        ReleaseRequest(request);
        SendDecline(name);
        return;
    }
    HWND dialog = CreateDialogParamA(ModuleInstance, MAKEINTRESOURCEA(IDD_TRANSFER_REQUEST), HostWindow(),
                                     TransferRequestDlgProc, 0);
    if (!dialog) {
        ReleaseRequest(request);
        SendDecline(name);
        return;
    }
    // Nothing between the dialog's creation and here runs a message loop, so no second offer can come before
    // the dialog holds its record.
    TieRecord(dialog, request);
    RequestDialog = dialog;
    char *question = JoinStrings({"Accept file \"", file, "\" from ", name, "?"});
    if (question)
        SetDlgItemTextA(dialog, IDC_REQUEST_TEXT, question);
    free(question);
    SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
}

void CloseTransferRequest()
{
    if (RequestDialog && IsWindow(RequestDialog))
        DestroyWindow(RequestDialog);
    RequestDialog = nullptr;
}

static void OnRequestYes(HWND dialog, const TransferRequest *request)
{
    ShowWindow(dialog, SW_HIDE);
    // The dialog's modal loops below may see the module unloaded or the dialog closed; work on copies.
    char *name = CopyString(request->PendingName);
    uint32_t address = request->PendingAddress;
    uint16_t port = request->PendingPort;

    char path[TRANSFER_PATH_SIZE];
    char title[TRANSFER_TITLE_SIZE] = {};
    // The offered name is the peer's text: only a plain file name of it is suggested.
    SafeSaveName(request->PendingFile, path, sizeof path);
    char own[64];
    if (!name) {
        // Out of memory: nothing can be answered.
    } else if (!ChooseTransferFile(true, dialog, "All Files (*.*)\0*.*\0", "Save file as", path, sizeof path,
                                   title, sizeof title)) {
        SendDecline(name);
    } else if (!OwnAddressText(own, sizeof own)) {
        ShowNoAddress(HostWindow());
        SendDecline(name);
    } else if (!StartReceive(name, address, port, path, title)) {
        SendDecline(name);
    } else {
        SendGameLine(TransferAcceptLine(name, own, ListenPort));
    }
    free(name);
    DestroyWindow(dialog);
}

static void OnRequestDestroyed(HWND dialog)
{
    ReleaseRequest(RequestOf(dialog));
    UntieRecord(dialog);
    if (RequestDialog == dialog)
        RequestDialog = nullptr;
}

INT_PTR CALLBACK TransferRequestDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_COMMAND: {
        const TransferRequest *request = RequestOf(dialog);
        if (!request)
            return FALSE;
        if (LOWORD(wParam) == IDC_REQUEST_YES && HIWORD(wParam) == BN_CLICKED) {
            OnRequestYes(dialog, request);
            return TRUE;
        }
        if (LOWORD(wParam) == IDC_REQUEST_NO) {
            SendDecline(request->PendingName);
            DestroyWindow(dialog);
            return TRUE;
        }
        return FALSE;
    }
    case WM_DESTROY:
        OnRequestDestroyed(dialog);
        return FALSE;
    }
    return FALSE;
}
