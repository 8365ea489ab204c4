// Transfer negotiation: offering a file, the three transfer lines inside whispers, and the File Transfer Request.
#include "base/Module.h"

#include <commdlg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/Strings.h"
#include "base/WidePaths.h"
#include "base/WindowRecord.h"
#include "model/GameLines.h"
#include "model/Names.h"
#include "model/Settings.h"
#include "res/resource.h"
#include "transfer/ListenSocket.h"
#include "transfer/Transfer.h"
#include "transfer/TransferHistory.h"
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

// Why an offer was declined without the user's No, as the transfer history says it.
static const char DECLINED_AUTOMATICALLY[] = "Auto-decline File Transfers is on.";
static const char DECLINED_BUSY[] = "Another request was waiting for an answer.";
static const char DECLINED_NOT_SHOWN[] = "The request could not be shown.";
static const char DECLINED_NO_ADDRESS[] = "This machine's address could not be found.";
static const char DECLINED_NOT_STARTED[] = "The download could not start.";
static const char DECLINED_IGNORED[] = "The player is ignored.";

// The player name is in game form already; it is null when memory for its copy ran out. why is null when the
// user chose to decline.
static void SendDecline(const char *name, const char *file, const char *why)
{
    if (!name)
        return;
    SendGameLine(TransferDeclineLine(name));
    RecordOfferDeclined(name, file, why);
}

static void ShowNoAddress(HWND owner)
{
    MessageBoxA(owner, NO_OWN_ADDRESS, "Error", MB_OK | MB_ICONEXCLAMATION);
}

// The offer once the file is known, whether from the open dialog or dropped on a window. The line is ANSI: the
// name it carries has '_' for each character the code page cannot hold.
static void OfferChosenFile(const char *name, const wchar_t *path, const wchar_t *wideTitle)
{
    char *gameName = CopyString(name);
    char *title = AnsiWithUnderscores(wideTitle);
    if (!gameName || !title) {
        free(gameName);
        free(title);
        return;
    }
    ToGameForm(gameName);
    char address[64];
    if (!OwnAddressText(address, sizeof address)) {
        ShowNoAddress(HostWindow());
        free(gameName);
        free(title);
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
    free(title);
}

void OfferFile(const char *name)
{
    // The dialog runs a modal loop in which the caller's name may go.
    char *copy = CopyString(name);
    if (!copy)
        return;
    wchar_t path[TRANSFER_PATH_SIZE] = {};
    wchar_t title[TRANSFER_TITLE_SIZE] = {};
    if (ChooseTransferFile(false, HostWindow(), L"All Files\0*.*\0", L"Select file to send", path,
                           TRANSFER_PATH_SIZE, title, TRANSFER_TITLE_SIZE))
        OfferChosenFile(copy, path, title);
    free(copy);
}

void OfferPath(const char *name, const wchar_t *path)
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
    RecordTransferEnd(transfer, OUTCOME_DECLINED, nullptr);
    ShowTransferDeclined(transfer);
    transfer->State = XFER_ENDED;
}

void DeclineIgnoredOffer(const HostEventRecord *record)
{
    TransferLine line = ParseTransferLine(record->Text);
    if (line.Kind == TRANSFER_LINE_OFFER)
        SendDecline(record->Name, line.File, DECLINED_IGNORED);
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
            SendDecline(record->Name, line.File, DECLINED_AUTOMATICALLY);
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
        SendDecline(name, file, DECLINED_BUSY);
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
        SendDecline(name, file, DECLINED_NOT_SHOWN);
        return;
    }
    HWND dialog = CreateDialogParamA(ModuleInstance, MAKEINTRESOURCEA(IDD_TRANSFER_REQUEST), HostWindow(),
                                     TransferRequestDlgProc, 0);
    if (!dialog) {
        ReleaseRequest(request);
        SendDecline(name, file, DECLINED_NOT_SHOWN);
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

// True once the request has gone while one of its modal dialogs was up: the module was unloaded (which closes the
// request and every transfer), and nothing of it may go on, not even a decline.
static bool RequestGone(HWND dialog)
{
    return RequestDialog != dialog;
}

static void OnRequestYes(HWND dialog, const TransferRequest *request)
{
    ShowWindow(dialog, SW_HIDE);
    // The dialog's modal loops below may see the module unloaded or the dialog closed; work on copies.
    char *name = CopyString(request->PendingName);
    char *file = CopyString(request->PendingFile);
    uint32_t address = request->PendingAddress;
    uint16_t port = request->PendingPort;

    // The offered name is the peer's text: only a plain file name of it is suggested. The user may choose any
    // name: the file is written by its wide name.
    char suggested[TRANSFER_PATH_SIZE];
    SafeSaveName(request->PendingFile, suggested, sizeof suggested);
    wchar_t path[TRANSFER_PATH_SIZE] = {};
    MultiByteToWideChar(CP_ACP, 0, suggested, -1, path, TRANSFER_PATH_SIZE);
    path[TRANSFER_PATH_SIZE - 1] = 0;
    wchar_t wideTitle[TRANSFER_TITLE_SIZE] = {};
    char *title = nullptr;
    char own[64];
    if (!name) {
        // Out of memory: nothing can be answered.
    } else if (!ChooseTransferFile(true, dialog, L"All Files (*.*)\0*.*\0", L"Save file as", path,
                                   TRANSFER_PATH_SIZE, wideTitle, TRANSFER_TITLE_SIZE)) {
        if (!RequestGone(dialog))
            SendDecline(name, file, nullptr);
    } else if (RequestGone(dialog)) {
        // Unloaded while the user chose.
    } else if (!OwnAddressText(own, sizeof own)) {
        ShowNoAddress(HostWindow());
        SendDecline(name, file, DECLINED_NO_ADDRESS);
    } else if (!(title = AnsiWithUnderscores(wideTitle)) || !StartReceive(name, address, port, path, title)) {
        if (!RequestGone(dialog))
            SendDecline(name, file, DECLINED_NOT_STARTED);
    } else {
        SendGameLine(TransferAcceptLine(name, own, ListenPort));
    }
    free(title);
    free(name);
    free(file);
    if (!RequestGone(dialog))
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
            SendDecline(request->PendingName, request->PendingFile, nullptr);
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
