// The transfer engine: the data connection's wire protocol, progress, and every socket notification and retry,
// driven entirely by messages on the host window.
#include "base/Module.h"

#include <commctrl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "res/resource.h"
#include "transfer/ListenSocket.h"
#include "transfer/Transfer.h"
#include "transfer/TransferText.h"

// The sender's unit stays the 498-byte piece, but one call hands the socket up to 128 of them, and the
// receiver takes up to 64 KiB per call: under Wine every socket call is a round trip to its server, so the
// number of calls, not the bytes, sets the speed. The bytes on the wire are the same either way.
static const uint32_t SEND_PIECE = 498;
static const uint32_t SEND_PIECES_PER_CALL = 128;
static const uint32_t SEND_BUFFER_SIZE = SEND_PIECE * SEND_PIECES_PER_CALL;
static const uint32_t RECEIVE_PIECE = 65536;
// One notification moves at most this much before it returns to the host's message loop; the rest follows on
// the next notification, so that a fast peer cannot hold the host's window.
static const uint32_t NOTICE_WORK_BYTES = 1024 * 1024;
static const DWORD NOTICE_WORK_MS = 20;
// The counters and the bar change at most ten times a second while data moves.
static const DWORD COUNTER_INTERVAL_MS = 100;
static const UINT PROGRESS_INTERVAL_MS = 1000;
static const UINT RETRY_DELAY_MS = 3500;

// Pieces arrive into this one buffer: nothing keeps them between two calls, and there is one thread.
static char ReceiveBuffer[RECEIVE_PIECE];

// Accept failures while an "AcceptError" box is open are counted instead of opening a box inside its loop.
static bool AcceptBoxOpen;
static uint32_t UnshownAcceptFailures;

Transfer *RetryTransfer;

struct SocketErrorText {
    uint32_t Code;
    const char *Text;
};

// Errors a connect notification can carry.
// WSAEAFNOSUPPORT's text lacks its "W" here, as peers' modules show it.
static const SocketErrorText CONNECT_ERRORS[] = {
    {WSAEFAULT, "WSAEFAULT"},           {WSAEINVAL, "WSAEINVAL"},       {WSAEMFILE, "WSAEMFILE"},
    {WSAEAFNOSUPPORT, "SAEAFNOSUPPORT"}, {WSAENETUNREACH, "WSAENETUNREACH"}, {WSAENOBUFS, "WSAENOBUFS"},
    {WSAEISCONN, "WSAEISCONN"},         {WSAENOTCONN, "WSAENOTCONN"},   {WSAETIMEDOUT, "WSAETIMEDOUT"},
    {WSAECONNREFUSED, "WSAECONNREFUSED"},
};

// The thread's last error, consulted for any other connect error.
static const SocketErrorText LAST_ERRORS[] = {
    {WSAEINTR, "WSAEINTR"},
    {WSAEACCES, "WSAEACCES"},
    {WSAEFAULT, "WSAEFAULT"},
    {WSAEINVAL, "WSAEINVAL"},
    {WSAEINPROGRESS, "WSAEINPROGRESS"},
    {WSAEALREADY, "WSAEALREADY"},
    {WSAENOTSOCK, "WSAENOTSOCK"},
    {WSAEAFNOSUPPORT, "WSAEAFNOSUPPORT"},
    {WSAEADDRINUSE, "WSAEADDRINUSE"},
    {WSAEADDRNOTAVAIL, "WSAEADDRNOTAVAIL"},
    {WSAENETDOWN, "WSAENETDOWN"},
    {WSAENETUNREACH, "WSAENETUNREACH"},
    {WSAENOBUFS, "WSAENOBUFS"},
    {WSAEISCONN, "WSAEISCONN"},
    {WSAETIMEDOUT, "WSAETIMEDOUT"},
    {WSAECONNREFUSED, "WSAECONNREFUSED"},
    {WSANOTINITIALISED, "WSANOTINITIALISED"},
};

template <size_t N> static const char *ErrorText(const SocketErrorText (&table)[N], uint32_t code)
{
    for (const SocketErrorText &entry : table) {
        if (entry.Code == code)
            return entry.Text;
    }
    return nullptr;
}

static void OnConnect(Transfer *transfer, uint32_t error);

void ConnectTransfer(Transfer *transfer, uint32_t address, uint16_t port)
{
    transfer->PeerAddress = address;
    transfer->PeerPort = port;
    transfer->State = XFER_CONNECTING;
    sockaddr_in peer = {};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = address;
    peer.sin_port = port;
    if (connect(transfer->Socket, reinterpret_cast<sockaddr *>(&peer), sizeof peer) == 0)
        return;
    // A connect that fails at once (an address that cannot be reached at all) brings no notification.
    int error = WSAGetLastError();
    if (error != WSAEWOULDBLOCK)
        OnConnect(transfer, static_cast<uint32_t>(error));
}

static void ShowProgress(Transfer *transfer)
{
    HWND window = transfer->Window;
    if (!window)
        return;
    const uint32_t done = transfer->BytesDone;
    uint32_t percent = ProgressPercent(done, transfer->FileSize);
    if (percent != transfer->ShownPercent) {
        SendDlgItemMessageA(window, IDC_PROGRESS, PBM_SETPOS, percent, 0);
        transfer->ShownPercent = percent;
    }
    if (done != transfer->ShownBytes)
        SetWindowNumber(window, IDC_BYTES, done);
    transfer->ShownBytes = done;
    if (transfer->ShownSize != transfer->FileSize) {
        SetWindowNumber(window, IDC_FSIZE, transfer->FileSize);
        transfer->ShownSize = transfer->FileSize;
    }
    transfer->ShownTick = GetTickCount();
    transfer->CountersShown = true;
}

void UpdateProgress(Transfer *transfer, uint32_t bytes)
{
    transfer->SpeedBytes += bytes;
    uint32_t now = static_cast<uint32_t>(time(nullptr));
    if (now - transfer->SpeedTime >= 1 && transfer->Window) {
        char speed[32];
        snprintf(speed, sizeof speed, "%lu bytes/sec", static_cast<unsigned long>(transfer->SpeedBytes));
        SetDlgItemTextA(transfer->Window, IDC_SPEED, speed);
        transfer->SpeedBytes = 0;
        transfer->SpeedTime = now;
    }
    // Redrawing the counters costs more than moving the pieces between two redraws; the progress timer and the
    // end of the transfer bring them up to date in between.
    if (!transfer->CountersShown || GetTickCount() - transfer->ShownTick >= COUNTER_INTERVAL_MS)
        ShowProgress(transfer);
}

void OnProgressTimer(Transfer *transfer)
{
    if (transfer->BytesDone != transfer->ShownBytes)
        ShowProgress(transfer);
}

static void StartProgressTimer(Transfer *transfer)
{
    if (transfer->Window)
        SetTimer(transfer->Window, PROGRESS_TIMER, PROGRESS_INTERVAL_MS, nullptr);
}

// The counters as they end, and no more timer.
static void ShowFinalProgress(Transfer *transfer)
{
    ShowProgress(transfer);
    if (transfer->Window)
        KillTimer(transfer->Window, PROGRESS_TIMER);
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

static void ReleaseSendBuffer(Transfer *transfer)
{
    free(transfer->SendBuffer);
    transfer->SendBuffer = nullptr;
    transfer->SendHeld = transfer->SendHeldAt = 0;
}

static void FinishSending(Transfer *transfer)
{
    ShowFinalProgress(transfer);
    transfer->State = XFER_ENDED;
    CloseTransferSocket(transfer->Socket);
    CloseTransferFile(transfer);
    ReleaseSendBuffer(transfer);
    ShowTransferEnded(transfer, "Finished sending.", nullptr);
}

// The file is left as it stands: a new file and one written over start empty, and a resumed one is never longer
// than the size (a longer one stops the download before anything is written), so nothing needs cutting.
static void FinishDownloading(Transfer *transfer)
{
    ShowFinalProgress(transfer);
    transfer->State = XFER_ENDED;
    CloseTransferSocket(transfer->Socket);
    CloseTransferFile(transfer);
    if (transfer->Window) {
        EnableWindow(GetDlgItem(transfer->Window, IDC_OPEN_FILE), TRUE);
        EnableWindow(GetDlgItem(transfer->Window, IDC_OPEN_FOLDER), TRUE);
    }
    ShowTransferEnded(transfer, "Finished downloading.", nullptr);
}

static void StopTransfer(Transfer *transfer, const char *message)
{
    ShowFinalProgress(transfer);
    CloseTransferSocket(transfer->Socket);
    ReleaseSendBuffer(transfer);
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

// How a pass over a socket ended.
enum PassEnd {
    PASS_WAITS,     // the socket would block, or the peer has no more: the next notification continues
    PASS_CONTINUES, // the pass used up its share with more to do: a notification is posted to go on
    PASS_ENDED,     // the transfer ended (finished or stopped)
};

// True when a pass that began at start has moved its share and must let the host's window work.
static bool ShareUsed(uint32_t moved, DWORD start)
{
    return moved >= NOTICE_WORK_BYTES || GetTickCount() - start >= NOTICE_WORK_MS;
}

// Windows (and Wine, as tried) posts no new write notification until a send would block, so a sender that
// stops while the socket still has room must ask for its own. A read notice comes again by itself while data
// waits; a close notice comes once.
static void PostContinuation(SOCKET socket, uint32_t event)
{
    PostMessageA(HostWindow(), SOCKET_NOTIFY, static_cast<WPARAM>(socket), WSAMAKESELECTREPLY(event, 0));
}

// The held pieces as buffers for one call; the first may be the rest of a piece that an earlier call took in
// part. Returns the number of buffers.
static DWORD HeldPieces(Transfer *transfer, WSABUF *buffers)
{
    DWORD count = 0;
    uint32_t at = transfer->SendHeldAt;
    const uint32_t end = at + transfer->SendHeld;
    while (at < end && count < SEND_PIECES_PER_CALL) {
        uint32_t pieceEnd = (at / SEND_PIECE + 1) * SEND_PIECE;
        uint32_t length = (pieceEnd < end ? pieceEnd : end) - at;
        buffers[count].buf = transfer->SendBuffer + at;
        buffers[count].len = length;
        ++count;
        at += length;
    }
    return count;
}

static PassEnd SendLoop(Transfer *transfer)
{
    if (!transfer->SendBuffer)
        return PASS_WAITS;
    const DWORD start = GetTickCount();
    uint32_t moved = 0;
    PassEnd end = PASS_WAITS;
    bool ended = false;
    for (;;) {
        if (transfer->SendHeld == 0) {
            DWORD read = 0;
            if (!ReadFile(transfer->File, transfer->SendBuffer, SEND_BUFFER_SIZE, &read, nullptr) || read == 0) {
                ended = true;
                break;
            }
            transfer->SendHeld = read;
            transfer->SendHeldAt = 0;
        }
        if (ShareUsed(moved, start)) {
            end = PASS_CONTINUES;
            break;
        }
        WSABUF buffers[SEND_PIECES_PER_CALL];
        DWORD count = HeldPieces(transfer, buffers);
        DWORD sent = 0;
        if (WSASend(transfer->Socket, buffers, count, &sent, 0, nullptr, nullptr) != 0)
            break;
        transfer->SendHeld -= sent;
        transfer->SendHeldAt += sent;
        transfer->BytesDone += sent;
        moved += sent;
    }
    // The counters once per pass rather than once per call: a window update costs more than a call.
    if (moved)
        UpdateProgress(transfer, moved);
    if (ended) {
        FinishSending(transfer);
        return PASS_ENDED;
    }
    if (end == PASS_CONTINUES)
        PostContinuation(transfer->Socket, FD_WRITE);
    return end;
}

static void ShowWriteFailed(Transfer *transfer)
{
    char message[64 + MAX_PATH * 4];
    snprintf(message, sizeof message, "Could not write to %s. The download has stopped.", transfer->Path);
    StopTransfer(transfer, message);
}

static PassEnd ReceiveLoop(Transfer *transfer)
{
    const DWORD start = GetTickCount();
    uint32_t moved = 0;
    bool finished = transfer->BytesDone >= transfer->FileSize;
    bool failed = false;
    PassEnd end = PASS_WAITS;
    while (!finished) {
        if (ShareUsed(moved, start)) {
            end = PASS_CONTINUES;
            break;
        }
        int got = recv(transfer->Socket, ReceiveBuffer, RECEIVE_PIECE, 0);
        if (got <= 0)
            break;
        // Bytes beyond the announced size are the peer's mistake: the file never grows past it.
        uint32_t wanted = transfer->FileSize - transfer->BytesDone;
        uint32_t keep = static_cast<uint32_t>(got) < wanted ? static_cast<uint32_t>(got) : wanted;
        DWORD written = 0;
        if (!WriteFile(transfer->File, ReceiveBuffer, keep, &written, nullptr) || written != keep) {
            failed = true;
            break;
        }
        transfer->BytesDone += written;
        moved += written;
        finished = transfer->BytesDone >= transfer->FileSize;
    }
    if (moved)
        UpdateProgress(transfer, moved);
    if (failed) {
        ShowWriteFailed(transfer);
        return PASS_ENDED;
    }
    if (finished) {
        FinishDownloading(transfer);
        return PASS_ENDED;
    }
    return end;
}

static PassEnd OnOutgoingRead(Transfer *transfer)
{
    if (transfer->State != XFER_WAITING_FOR_OFFSET || !ReceiveWireNumber(transfer))
        return PASS_WAITS;
    uint32_t offset = GetWireNumber(transfer->WireBytes);
    if (offset >= transfer->FileSize) {
        FinishSending(transfer);
        return PASS_ENDED;
    }
    transfer->SendBuffer = static_cast<char *>(malloc(SEND_BUFFER_SIZE));
    if (!transfer->SendBuffer) {
        StopTransfer(transfer, "There is not enough memory to send the file. The transfer has stopped.");
        return PASS_ENDED;
    }
    transfer->State = XFER_SENDING;
    transfer->BytesDone = offset;
    SeekTransferFile(transfer->File, offset);
    StartProgressTimer(transfer);
    return SendLoop(transfer);
}

static void ShowLongerFileKept(Transfer *transfer)
{
    char message[160 + MAX_PATH * 4];
    snprintf(message, sizeof message,
             "%s is larger than the file %s offered, so it cannot be the start of it. The file was left unchanged "
             "and the download has stopped.",
             transfer->Path, transfer->Name);
    CloseTransferFile(transfer);
    StopTransfer(transfer, message);
}

static PassEnd OnIncomingRead(Transfer *transfer)
{
    if (transfer->State == XFER_WAITING_FOR_SIZE) {
        if (!ReceiveWireNumber(transfer))
            return PASS_WAITS;
        transfer->FileSize = GetWireNumber(transfer->WireBytes);
        // A partial copy is never longer than the file being sent: a longer one is some other file, and writing
        // the download over its end would destroy it.
        LARGE_INTEGER existing = {};
        if (GetFileSizeEx(transfer->File, &existing) && existing.QuadPart > transfer->FileSize) {
            ShowLongerFileKept(transfer);
            return PASS_ENDED;
        }
        SendWireNumber(transfer, transfer->BytesDone);
        transfer->State = XFER_RECEIVING;
        // An empty file, or a resumed one that is complete already, is finished now: no data will come.
        if (transfer->BytesDone >= transfer->FileSize) {
            transfer->BytesDone = transfer->FileSize;
            FinishDownloading(transfer);
            return PASS_ENDED;
        }
        ShowProgress(transfer);
        StartProgressTimer(transfer);
    }
    if (transfer->State == XFER_RECEIVING)
        return ReceiveLoop(transfer);
    return PASS_WAITS;
}

static void ShowAcceptError()
{
    // The box's own loop lets further notifications in; a box for each would nest without end.
    if (AcceptBoxOpen) {
        ++UnshownAcceptFailures;
        return;
    }
    AcceptBoxOpen = true;
    MessageBoxA(HostWindow(), "AcceptError", "Error", MB_OK);
    AcceptBoxOpen = false;
}

static void OnAccept(SOCKET listening)
{
    sockaddr_in peer = {};
    int length = sizeof peer;
    SOCKET accepted = accept(listening, reinterpret_cast<sockaddr *>(&peer), &length);
    if (accepted == INVALID_SOCKET) {
        int error = WSAGetLastError();
        // A connection that is gone before it is accepted (reset or aborted by its peer, or a notice with
        // nothing left to accept) is no error to show. Under Wine such connections can stay in the socket's
        // queue while accept reports nothing to take; a handful of them fill it, and every later connection
        // would wait for ever. A fresh listening socket, on the same port, starts with an empty queue.
        if (error == WSAEWOULDBLOCK || error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAENOTCONN) {
            RecreateListenSocket();
            return;
        }
        ShowAcceptError();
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
        // Whatever the peer sent before it closed is still in the socket, and may take more than one pass.
        PassEnd end = transfer->Sending ? OnOutgoingRead(transfer) : OnIncomingRead(transfer);
        if (end == PASS_CONTINUES) {
            PostContinuation(socket, FD_CLOSE);
            return;
        }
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
