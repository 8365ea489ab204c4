// The transfer engine: the data connection's wire protocol, progress, and every socket notification and retry,
// driven entirely by messages on the host window.
#include "frame/Module.h"

#include <commctrl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "res/resource.h"
#include "transfer/Transfer.h"
#include "transfer/TransferText.h"

static const uint32_t SEND_PIECE = 498;
static const uint32_t RECEIVE_PIECE = 4096;
static const UINT RETRY_DELAY_MS = 3500;

Transfer *RetryTransfer;

struct SocketErrorText {
    uint32_t Code;
    const char *Text;
};

// Errors a connect notification can carry.
static const SocketErrorText CONNECT_ERRORS[] = {
    {10014, "WSAEFAULT"},      {10022, "WSAEINVAL"},       {10024, "WSAEMFILE"},   {10047, "SAEAFNOSUPPORT"},
    {10051, "WSAENETUNREACH"}, {10055, "WSAENOBUFS"},      {10056, "WSAEISCONN"},  {10057, "WSAENOTCONN"},
    {10060, "WSAETIMEDOUT"},   {10061, "WSAECONNREFUSED"},
};

// The thread's last error, consulted for any other connect error.
static const SocketErrorText LAST_ERRORS[] = {
    {10004, "WSAEINTR"},        {10013, "WSAEACCES"},        {10014, "WSAEFAULT"},      {10022, "WSAEINVAL"},
    {10036, "WSAEINPROGRESS"},  {10037, "WSAEALREADY"},      {10038, "WSAENOTSOCK"},    {10047, "WSAEAFNOSUPPORT"},
    {10048, "WSAEADDRINUSE"},   {10049, "WSAEADDRNOTAVAIL"}, {10050, "WSAENETDOWN"},    {10051, "WSAENETUNREACH"},
    {10055, "WSAENOBUFS"},      {10056, "WSAEISCONN"},       {10060, "WSAETIMEDOUT"},   {10061, "WSAECONNREFUSED"},
    {10093, "WSANOTINITIALISED"},
};

template <size_t N> static const char *ErrorText(const SocketErrorText (&table)[N], uint32_t code)
{
    for (const SocketErrorText &entry : table) {
        if (entry.Code == code)
            return entry.Text;
    }
    return nullptr;
}

void ConnectTransfer(Transfer *transfer, uint32_t address, uint16_t port)
{
    transfer->PeerAddress = address;
    transfer->PeerPort = port;
    transfer->State = XFER_CONNECTING;
    sockaddr_in peer = {};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = address;
    peer.sin_port = port;
    connect(transfer->Socket, reinterpret_cast<sockaddr *>(&peer), sizeof peer);
}

static void ShowProgress(Transfer *transfer, uint32_t done)
{
    HWND window = transfer->Window;
    if (!window)
        return;
    uint32_t percent = ProgressPercent(done, transfer->FileSize);
    if (percent != transfer->ShownPercent) {
        SendDlgItemMessageA(window, IDC_PROGRESS, PBM_SETPOS, percent, 0);
        transfer->ShownPercent = percent;
    }
    SetWindowNumber(window, IDC_BYTES, done);
    if (transfer->ShownSize != transfer->FileSize) {
        SetWindowNumber(window, IDC_FSIZE, transfer->FileSize);
        transfer->ShownSize = transfer->FileSize;
    }
}

void UpdateProgress(Transfer *transfer, uint32_t bytes)
{
    transfer->SpeedBytes += bytes;
    uint32_t now = static_cast<uint32_t>(time(nullptr));
    const bool newSecond = now - transfer->SpeedTime >= 1;
    if (newSecond && transfer->Window) {
        char speed[32];
        snprintf(speed, sizeof speed, "%lu bytes/sec", static_cast<unsigned long>(transfer->SpeedBytes));
        SetDlgItemTextA(transfer->Window, IDC_SPEED, speed);
        transfer->SpeedBytes = 0;
        transfer->SpeedTime = now;
    }
    // Redrawing the counters costs more than moving the pieces between two redraws (under Wine most of the
    // receiver's time went into them), so they change with the speed text, once a second, and at the end.
    if (newSecond)
        ShowProgress(transfer, transfer->BytesDone + bytes);
}

void ShowTransferEnded(Transfer *transfer, const char *title, const char *speed)
{
    if (!transfer->Window)
        return;
    SetWindowTextA(transfer->Window, title);
    SetDlgItemTextA(transfer->Window, IDC_CANCEL_TRANSFER, "Close");
    if (speed)
        SetDlgItemTextA(transfer->Window, IDC_SPEED, speed);
}

static void FinishSending(Transfer *transfer)
{
    ShowProgress(transfer, transfer->BytesDone);
    transfer->State = XFER_ENDED;
    CloseTransferSocket(transfer->Socket);
    CloseTransferFile(transfer);
    ShowTransferEnded(transfer, "Finished sending.", nullptr);
}

static void FinishDownloading(Transfer *transfer)
{
    ShowProgress(transfer, transfer->BytesDone);
    transfer->State = XFER_ENDED;
    CloseTransferSocket(transfer->Socket);
    // A resumed or overwritten file may be longer than what was announced; it ends where the download ends.
    SeekTransferFile(transfer->File, transfer->FileSize);
    SetEndOfFile(transfer->File);
    CloseTransferFile(transfer);
    if (transfer->Window)
        EnableWindow(GetDlgItem(transfer->Window, IDC_OPEN_FILE), TRUE);
    ShowTransferEnded(transfer, "Finished downloading.", nullptr);
}

static void StopTransfer(Transfer *transfer, const char *message)
{
    ShowProgress(transfer, transfer->BytesDone);
    CloseTransferSocket(transfer->Socket);
    transfer->State = XFER_ENDED;
    ShowTransferEnded(transfer, "Transfer Stopped", "Transfer cancelled");
    MessageBoxA(HostWindow(), message, "Problem", MB_OK);
}

static void StoppedByPeer(Transfer *transfer)
{
    char message[64 + HOST_FIELD_SIZE];
    snprintf(message, sizeof message, "%s has stopped the transfer.", transfer->Name);
    StopTransfer(transfer, message);
}

// Collects the size or the offset; true once all four bytes are there.
static bool ReceiveWireNumber(Transfer *transfer)
{
    while (transfer->WireCount < 4) {
        int got = recv(transfer->Socket, reinterpret_cast<char *>(transfer->WireBytes) + transfer->WireCount,
                       static_cast<int>(4 - transfer->WireCount), 0);
        if (got <= 0)
            return false;
        transfer->WireCount += static_cast<uint32_t>(got);
    }
    return true;
}

static bool SendWireNumber(Transfer *transfer, uint32_t value)
{
    uint8_t bytes[4];
    PutWireNumber(value, bytes);
    return send(transfer->Socket, reinterpret_cast<const char *>(bytes), 4, 0) == 4;
}

static void SendLoop(Transfer *transfer)
{
    char piece[SEND_PIECE];
    // The file position is at BytesDone here: it is moved there when sending starts and whenever the socket
    // took less than a whole piece, so a pass pays for a seek only when it ends.
    uint32_t moved = 0;
    bool ended = false;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(transfer->File, piece, SEND_PIECE, &read, nullptr) || read == 0) {
            ended = true;
            break;
        }
        int sent = send(transfer->Socket, piece, static_cast<int>(read), 0);
        if (sent > 0) {
            transfer->BytesDone += static_cast<uint32_t>(sent);
            moved += static_cast<uint32_t>(sent);
        }
        // What the socket did not take is read again on the next pass.
        if (sent < static_cast<int>(read))
            SeekTransferFile(transfer->File, transfer->BytesDone);
        if (sent <= 0)
            break;
    }
    // The window shows the counters once per pass rather than once per piece: the pieces are small and a
    // window update costs more than sending one.
    if (moved) {
        transfer->BytesDone -= moved;
        UpdateProgress(transfer, moved);
        transfer->BytesDone += moved;
    }
    if (ended)
        FinishSending(transfer);
}

static void ShowWriteFailed(Transfer *transfer)
{
    char message[64 + MAX_PATH * 4];
    snprintf(message, sizeof message, "Could not write to %s. The download has stopped.", transfer->Path);
    StopTransfer(transfer, message);
}

static void ReceiveLoop(Transfer *transfer)
{
    char piece[RECEIVE_PIECE];
    uint32_t moved = 0;
    bool finished = transfer->BytesDone >= transfer->FileSize;
    bool failed = false;
    while (!finished) {
        int got = recv(transfer->Socket, piece, RECEIVE_PIECE, 0);
        if (got <= 0)
            break;
        // Bytes beyond the announced size are the peer's mistake: the file never grows past it.
        uint32_t wanted = transfer->FileSize - transfer->BytesDone;
        uint32_t keep = static_cast<uint32_t>(got) < wanted ? static_cast<uint32_t>(got) : wanted;
        DWORD written = 0;
        if (!WriteFile(transfer->File, piece, keep, &written, nullptr) || written != keep) {
            failed = true;
            break;
        }
        transfer->BytesDone += written;
        moved += written;
        finished = transfer->BytesDone >= transfer->FileSize;
    }
    if (moved) {
        transfer->BytesDone -= moved;
        UpdateProgress(transfer, moved);
        transfer->BytesDone += moved;
    }
    if (failed)
        ShowWriteFailed(transfer);
    else if (finished)
        FinishDownloading(transfer);
}

static void OnOutgoingRead(Transfer *transfer)
{
    if (transfer->State != XFER_WAITING_FOR_OFFSET || !ReceiveWireNumber(transfer))
        return;
    uint32_t offset = GetWireNumber(transfer->WireBytes);
    if (offset >= transfer->FileSize) {
        FinishSending(transfer);
        return;
    }
    transfer->State = XFER_SENDING;
    transfer->BytesDone = offset;
    SeekTransferFile(transfer->File, offset);
    SendLoop(transfer);
}

static void OnIncomingRead(Transfer *transfer)
{
    if (transfer->State == XFER_WAITING_FOR_SIZE) {
        if (!ReceiveWireNumber(transfer))
            return;
        transfer->FileSize = GetWireNumber(transfer->WireBytes);
        SendWireNumber(transfer, transfer->BytesDone);
        transfer->State = XFER_RECEIVING;
        // An empty file, or a resumed one that is complete already, is finished now: no data will come, and
        // the file holds exactly the announced size.
        if (transfer->BytesDone >= transfer->FileSize) {
            transfer->BytesDone = transfer->FileSize;
            FinishDownloading(transfer);
            return;
        }
        ShowProgress(transfer, transfer->BytesDone);
    }
    if (transfer->State == XFER_RECEIVING)
        ReceiveLoop(transfer);
}

static void OnAccept(SOCKET listening)
{
    sockaddr_in peer = {};
    int length = sizeof peer;
    SOCKET accepted = accept(listening, reinterpret_cast<sockaddr *>(&peer), &length);
    if (accepted == INVALID_SOCKET) {
        // A connection that is gone before it is accepted leaves nothing to accept; that is no error to show.
        if (WSAGetLastError() != WSAEWOULDBLOCK)
            MessageBoxA(HostWindow(), "AcceptError", "Error", MB_OK);
        return;
    }
    // Only a transfer still waiting takes a connection: a second one for the same transfer is refused.
    Transfer *transfer = FindIncomingByAddress(peer.sin_addr.s_addr, peer.sin_port);
    if (transfer && transfer->State == XFER_WAITING_FOR_SENDER && transfer->Socket == 0) {
        transfer->Socket = accepted;
        transfer->State = XFER_WAITING_FOR_SIZE;
    } else {
        CloseTransferSocket(accepted);
    }
}

static void OnConnect(Transfer *transfer, uint32_t error)
{
    if (transfer->State != XFER_CONNECTING)
        return;
    if (error == 0) {
        transfer->State = XFER_WAITING_FOR_OFFSET;
        transfer->WireCount = 0;
        SendWireNumber(transfer, transfer->FileSize);
        return;
    }
    const char *text = ErrorText(CONNECT_ERRORS, error);
    if (!text)
        text = ErrorText(LAST_ERRORS, static_cast<uint32_t>(WSAGetLastError()));
    if (text) {
        MessageBoxA(HostWindow(), text, "Error", MB_OK);
        return;
    }
    SetTimer(HostWindow(), RETRY_TIMER, RETRY_DELAY_MS, nullptr);
    RecreateListenSocket();
    if (!RecreateTransferSocket(transfer)) {
        KillTimer(HostWindow(), RETRY_TIMER);
        ShowNoTransferSocket();
        return;
    }
    RetryTransfer = transfer;
}

static void OnClose(SOCKET socket)
{
    Transfer *transfer = FindIncomingBySocket(socket);
    if (!transfer)
        transfer = FindOutgoingBySocket(socket);
    if (!transfer) {
        // A late notice may name a socket closed long ago whose handle now belongs to someone else: only the
        // listening socket is ours to close here.
        RecreateListenSocket();
        return;
    }
    if (transfer->State != XFER_ENDED) {
        // Whatever the peer sent before it closed is still in the socket.
        if (transfer->Sending)
            OnOutgoingRead(transfer);
        else
            OnIncomingRead(transfer);
    }
    if (transfer->State != XFER_ENDED)
        StoppedByPeer(transfer);
    RecreateListenSocket();
}

void OnSocketNotify(SOCKET socket, uint32_t event, uint32_t error)
{
    switch (event) {
    case FD_ACCEPT:
        if (socket == ListenSocket && ListenSocket != INVALID_SOCKET)
            OnAccept(socket);
        break;
    case FD_CONNECT:
        if (Transfer *transfer = FindOutgoingBySocket(socket))
            OnConnect(transfer, error);
        break;
    case FD_READ:
        if (Transfer *transfer = FindOutgoingBySocket(socket))
            OnOutgoingRead(transfer);
        else if (Transfer *incoming = FindIncomingBySocket(socket))
            OnIncomingRead(incoming);
        break;
    case FD_WRITE:
        if (Transfer *transfer = FindOutgoingBySocket(socket)) {
            if (transfer->State == XFER_SENDING)
                SendLoop(transfer);
        }
        break;
    case FD_CLOSE:
        OnClose(socket);
        break;
    }
}

void OnRetryTimer()
{
    KillTimer(HostWindow(), RETRY_TIMER);
    Transfer *transfer = RetryTransfer;
    RetryTransfer = nullptr;
    if (transfer)
        ConnectTransfer(transfer, transfer->PeerAddress, transfer->PeerPort);
}
