// The transfer engine: the data connection's wire protocol, progress, every socket notification and retry as they
// come to the host window, the continuations it posts itself, and how a transfer steps aside for the user's input
// (the wake it posts to the transfer window, that window's timer, and a WH_GETMESSAGE hook on the host's thread).
#include "base/Module.h"

#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "base/Strings.h"
#include "transfer/ListenSocket.h"
#include "transfer/Transfer.h"
#include "transfer/TransferHistory.h"
#include "transfer/TransferText.h"
#include "transfer/TransferWindow.h"

// Up to 4 MiB of the file per send and per receive: under Wine every socket call is a round trip to its server,
// so the number of calls, not the bytes, sets the speed; a receive takes whatever has come, and with 4 MiB asked
// it takes in one call what 1 MiB receives took in several (a loopback socket here holds a few MiB). TCP keeps no
// piece boundaries, so the bytes on the wire are the same as with the 498-byte pieces of older modules.
static const uint32_t SEND_BUFFER_SIZE = 4 * 1024 * 1024;
static const uint32_t RECEIVE_PIECE = 4 * 1024 * 1024;
// A send pass moves at most this much (or for NOTICE_WORK_MS) before it returns to the host's message loop; the
// rest follows on the next notification, so that a fast peer cannot hold the host's window. A receive pass takes
// one piece, and so does a send pass while other transfers move too: each gets one piece a turn, whichever way it
// goes, and a piece of either way is as large.
static const uint32_t NOTICE_WORK_BYTES = 4 * 1024 * 1024;
static const uint32_t SHARED_WORK_BYTES = SEND_BUFFER_SIZE;
static const DWORD NOTICE_WORK_MS = 20;
// While the user's input, painting or a timer waits, a transfer rests. A notice posted (by Wine after each read,
// or by the module to go on) would come out of the queue before all of those again, so the wake is posted only
// once the first of them has come out: a hook on the thread's message retrieval sees it, and the wake follows
// right after it has been handled. The window's WAKE_TIMER brings the transfer back as well, for a loop that
// the hook does not see; a timer message comes out only after all the others. It is a slow one: a timer that
// has come due counts as the user's for every other transfer's look, and with a short one, transfers that
// rested a little longer made all the others rest for them, again and again.
static const UINT WAKE_INTERVAL_MS = 100;
static const UINT UNWATCHED_WAKE_MS = 10;
// A look at the user's queue is a round trip to Wine's server. One that found nothing waiting holds for the
// next few passes of any transfer within a few ms; a rest, a receive that emptied its socket and the start of
// a download make the next pass look again, so that only full pieces coming back to back skip looks.
static const int QUIET_PASSES = 4;
static const DWORD QUIET_MS = 3;
// A window that invalidates itself on every paint (an animated view) keeps a paint waiting for good, and the
// timers behind it never come out: painting comes out of the queue before them. Once a paint has come out
// during a rest, the passes that follow look for input only, for PAINT_TURN_PASSES passes or PAINT_TURN_MS,
// whichever ends first, and then give way to painting and timers again: transfers and paints take turns, the
// paints about 30 a second. With turns of 15 ms a busy machine's transfers kept little more than half their
// speed beside such a window.
static const int PAINT_TURN_PASSES = 32;
static const DWORD PAINT_TURN_MS = 30;
// Connections taken from the listening socket per accept notice; more still waiting bring another notice.
static const int ACCEPTS_PER_NOTICE = 32;
// Socket errors are 10004 and up: a smaller number in a notice's error word is the ticket of a continuation the
// module posted to itself for one transfer.
static const uint32_t TICKET_LIMIT = 10000;
// The counters and the bar change at most four times a second while data moves: under Wine a new bar position
// costs some 5 ms of drawing.
static const DWORD COUNTER_INTERVAL_MS = 250;
static const UINT PROGRESS_INTERVAL_MS = 1000;
static const UINT RETRY_DELAY_MS = 3500;

// Pieces arrive into this one buffer: nothing keeps them between two calls, and there is one thread.
static char ReceiveBuffer[RECEIVE_PIECE];

static uint32_t LastTicket;

// Passes that may still take the last look at the user's queue for theirs, and when that look was.
static int QuietPassesLeft;
static DWORD QuietTick;
// Passes left in the turn that follows a paint, and when its first look was.
static int PaintTurnLeft;
static DWORD PaintTurnTick;

// Accept failures while an "AcceptError" box is open are counted instead of opening a box inside its loop.
static bool AcceptBoxOpen;
static uint32_t UnshownAcceptFailures;

// The outgoing transfer whose connection RETRY_TIMER tries again, or null.
static Transfer *RetryTransfer;

// How a pass over a socket ended.
enum PassEnd {
    PASS_WAITS,     // the socket would block, or the peer has no more: the next notification continues
    PASS_CONTINUES, // the pass used up its share with more to do: a notification is posted to go on
    PASS_ENDED,     // the transfer ended (finished or stopped)
};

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

void UpdateProgress(Transfer *transfer, uint32_t bytes)
{
    const DWORD tick = GetTickCount();
    if (transfer->BytesMoved == 0)
        transfer->FirstMoveTick = tick;
    transfer->LastMoveTick = tick;
    transfer->BytesMoved += bytes;
    transfer->SpeedBytes += bytes;
    uint32_t now = static_cast<uint32_t>(time(nullptr));
    if (now - transfer->SpeedTime >= 1 && transfer->Window) {
        ShowTransferSpeed(transfer, transfer->SpeedBytes);
        transfer->SpeedBytes = 0;
        transfer->SpeedTime = now;
    }
    // Redrawing the counters costs more than moving the pieces between two redraws; the progress timer and the
    // end of the transfer bring them up to date in between.
    if (!transfer->CountersShown || GetTickCount() - transfer->ShownTick >= COUNTER_INTERVAL_MS)
        ShowTransferProgress(transfer);
}

void OnProgressTimer(Transfer *transfer)
{
    if (transfer->BytesDone != transfer->ShownBytes)
        ShowTransferProgress(transfer);
}

static void StartProgressTimer(Transfer *transfer)
{
    if (transfer->Window)
        SetTimer(transfer->Window, PROGRESS_TIMER, PROGRESS_INTERVAL_MS, nullptr);
}

// The counters as they end, and no more timer.
static void ShowFinalProgress(Transfer *transfer)
{
    ShowTransferProgress(transfer);
    EndRest(transfer);
    if (transfer->Window) {
        KillTimer(transfer->Window, PROGRESS_TIMER);
        KillTimer(transfer->Window, WAKE_TIMER);
    }
}

// A finished transfer's speed is its average, from its first piece to its last and over at least a second: the
// bytes of the last second alone say little about a transfer that ended a moment into it.
static void ShowAverageSpeed(Transfer *transfer)
{
    if (transfer->BytesMoved == 0)
        return;
    DWORD elapsed = transfer->LastMoveTick - transfer->FirstMoveTick;
    if (elapsed < 1000)
        elapsed = 1000;
    ShowTransferSpeed(transfer, static_cast<uint32_t>(uint64_t(transfer->BytesMoved) * 1000 / elapsed));
}

static void ReleaseSendBuffer(Transfer *transfer)
{
    free(transfer->SendBuffer);
    transfer->SendBuffer = nullptr;
    transfer->SendHeld = transfer->SendHeldAt = 0;
}

// A receiver has nothing to say after its offset, but whatever it sends is read and dropped: bytes left unread
// would make its close look like a late notice, and closing a socket that holds unread bytes resets the
// connection, so that the receiver could lose the end of the file. One piece a call; PASS_CONTINUES when more
// may wait.
static PassEnd DiscardPeerBytes(Transfer *transfer)
{
    int got = recv(transfer->Socket, ReceiveBuffer, RECEIVE_PIECE, 0);
    return got == static_cast<int>(RECEIVE_PIECE) ? PASS_CONTINUES : PASS_WAITS;
}

static void FinishSending(Transfer *transfer)
{
    DiscardPeerBytes(transfer);
    RecordTransferEnd(transfer, OUTCOME_FINISHED, nullptr);
    ShowFinalProgress(transfer);
    transfer->State = XFER_ENDED;
    CloseTransferSocket(transfer->Socket);
    CloseTransferFile(transfer);
    ReleaseSendBuffer(transfer);
    ShowAverageSpeed(transfer);
    ShowTransferEnded(transfer, "Finished sending.", nullptr);
}

// The file is left as it stands: a new file and one written over start empty, and a resumed one is never longer
// than the size (a longer one stops the download before anything is written), so nothing needs cutting.
static void FinishDownloading(Transfer *transfer)
{
    RecordTransferEnd(transfer, OUTCOME_FINISHED, nullptr);
    ShowFinalProgress(transfer);
    transfer->State = XFER_ENDED;
    CloseTransferSocket(transfer->Socket);
    CloseTransferFile(transfer);
    ShowAverageSpeed(transfer);
    ShowDownloadFinished(transfer);
}

static void StopTransfer(Transfer *transfer, const char *message)
{
    RecordTransferEnd(transfer, OUTCOME_STOPPED, message);
    ShowFinalProgress(transfer);
    CloseTransferSocket(transfer->Socket);
    ReleaseSendBuffer(transfer);
    transfer->State = XFER_ENDED;
    ShowTransferEnded(transfer, "Transfer Stopped", "Transfer cancelled");
    MessageBoxA(HostWindow(), message, "Problem", MB_OK);
}

// A name or path copied when the transfer started is null only if memory ran out then.
static const char *OrEmpty(const char *text)
{
    return text ? text : "";
}

// Stops the transfer with a message built by JoinStrings, which this frees; without the memory for it the box
// still comes, empty.
static void StopTransferJoined(Transfer *transfer, char *message)
{
    StopTransfer(transfer, message ? message : "");
    free(message);
}

static void StoppedByPeer(Transfer *transfer)
{
    StopTransferJoined(transfer, JoinStrings({OrEmpty(transfer->Name), " has stopped the transfer."}));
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

static size_t MovingIn(const LinkedList<Transfer> &list)
{
    size_t moving = 0;
    for (const ListNode<Transfer> *node = list.Head; node; node = node->Next)
        moving += node->Item->State == XFER_SENDING || node->Item->State == XFER_RECEIVING;
    return moving;
}

// What a send pass may move: all of NOTICE_WORK_BYTES only while no other transfer moves data.
static uint32_t SendShare()
{
    return MovingIn(OutgoingTransfers) + MovingIn(IncomingTransfers) > 1 ? SHARED_WORK_BYTES : NOTICE_WORK_BYTES;
}

// True when a pass that began at start has moved its share and must let the host's window work.
static bool ShareUsed(uint32_t moved, uint32_t share, DWORD start)
{
    return moved >= share || GetTickCount() - start >= NOTICE_WORK_MS;
}

// The user's input, a repaint or a timer waits in the host thread's queue.
static bool UserWaiting()
{
    const DWORD now = GetTickCount();
    UINT kinds = QS_INPUT | QS_PAINT | QS_TIMER;
    if (PaintTurnLeft > 0) {
        if (PaintTurnLeft == PAINT_TURN_PASSES)
            PaintTurnTick = now;
        if (now - PaintTurnTick < PAINT_TURN_MS) {
            --PaintTurnLeft;
            kinds = QS_INPUT;
        } else {
            PaintTurnLeft = 0;
        }
    }
    if (QuietPassesLeft > 0 && now - QuietTick < QUIET_MS) {
        --QuietPassesLeft;
        return false;
    }
    const bool waiting = HIWORD(GetQueueStatus(kinds)) != 0;
    QuietPassesLeft = waiting ? 0 : QUIET_PASSES;
    QuietTick = now;
    return waiting;
}

static void LookAgain()
{
    QuietPassesLeft = 0;
}

// The hook that watches for the user's messages while a transfer rests; null while none rests.
static HHOOK UserWatch;

// Messages that GetQueueStatus counts as input, painting or timers. 0x0118 is the system's own timer message (the
// caret's blink), which QS_TIMER counts as well.
static bool IsUserMessage(UINT message)
{
    return message == WM_TIMER || message == 0x0118 || message == WM_PAINT || message == WM_INPUT ||
           (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
           (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK);
}

static void WakeResting(const LinkedList<Transfer> &list)
{
    for (const ListNode<Transfer> *node = list.Head; node; node = node->Next) {
        if (node->Item->Resting && node->Item->Window)
            PostMessageA(node->Item->Window, TRANSFER_WAKE, 0, 0);
    }
}

void StopWatchingUser()
{
    if (UserWatch)
        UnhookWindowsHookEx(UserWatch);
    UserWatch = nullptr;
}

static bool AnyResting(const LinkedList<Transfer> &list)
{
    for (const ListNode<Transfer> *node = list.Head; node; node = node->Next) {
        if (node->Item->Resting)
            return true;
    }
    return false;
}

void EndRest(Transfer *transfer)
{
    if (!transfer->Resting)
        return;
    transfer->Resting = false;
    if (!AnyResting(OutgoingTransfers) && !AnyResting(IncomingTransfers))
        StopWatchingUser();
}

// Called as each message leaves the queue. The first of the user's messages ends the watch: every resting
// transfer is posted its wake, which comes out as soon as that message has been handled. A transfer that finds
// the user still waiting then rests again and starts a new watch.
static LRESULT CALLBACK WatchUserMessages(int code, WPARAM removal, LPARAM message)
{
    const LRESULT result = CallNextHookEx(UserWatch, code, removal, message);
    const UINT kind = code == HC_ACTION ? reinterpret_cast<const MSG *>(message)->message : 0;
    if (code == HC_ACTION && removal == PM_REMOVE && IsUserMessage(kind)) {
        StopWatchingUser();
        if (kind == WM_PAINT)
            PaintTurnLeft = PAINT_TURN_PASSES;
        WakeResting(IncomingTransfers);
        WakeResting(OutgoingTransfers);
    }
    return result;
}

// Leaves the rest of the work to the wake. Notices queued before the rest began keep coming meanwhile; setting the
// timer again for each would put the wake off again and again.
static void Rest(Transfer *transfer)
{
    if (transfer->Resting)
        return;
    transfer->Resting = true;
    LookAgain();
    if (!UserWatch)
        UserWatch = SetWindowsHookExA(WH_GETMESSAGE, WatchUserMessages, nullptr, GetCurrentThreadId());
    // Without the hook the timer is the only wake, and then the shortest one there is.
    if (transfer->Window)
        SetTimer(transfer->Window, WAKE_TIMER, UserWatch ? WAKE_INTERVAL_MS : UNWATCHED_WAKE_MS, nullptr);
}

// Windows (and Wine, as tried) posts no new write notification until a send would block, so a sender that
// stops while the socket still has room must ask for its own. A read notice comes again by itself while data
// waits; a close notice comes once. The notice carries a ticket that only this transfer holds: once the
// socket has gone (and its handle has perhaps been given to another transfer's socket), it is dropped.
static void PostContinuation(Transfer *transfer, uint32_t event)
{
    LastTicket = LastTicket % (TICKET_LIMIT - 1) + 1;
    transfer->Ticket = LastTicket;
    PostMessageA(HostWindow(), SOCKET_NOTIFY, static_cast<WPARAM>(transfer->Socket),
                 WSAMAKESELECTREPLY(event, LastTicket));
}

static void ShowReadFailed(Transfer *transfer);

static PassEnd SendLoop(Transfer *transfer)
{
    if (!transfer->SendBuffer)
        return PASS_WAITS;
    if (UserWaiting()) {
        Rest(transfer);
        return PASS_WAITS;
    }
    const DWORD start = GetTickCount();
    const uint32_t share = SendShare();
    uint32_t moved = 0;
    PassEnd end = PASS_WAITS;
    bool ended = false, failed = false, lost = false;
    for (;;) {
        if (transfer->SendHeld == 0) {
            // The file is sent up to the size announced: a file that has grown since stops there.
            const uint32_t left = transfer->FileSize - transfer->BytesDone;
            if (left == 0) {
                ended = true;
                break;
            }
            DWORD read = 0;
            if (!ReadFile(transfer->File, transfer->SendBuffer, left < SEND_BUFFER_SIZE ? left : SEND_BUFFER_SIZE,
                          &read, nullptr) ||
                read == 0) {
                // A failed read, or a file that has shrunk: the receiver must not take a short copy for the file.
                failed = true;
                break;
            }
            transfer->SendHeld = read;
            transfer->SendHeldAt = 0;
        }
        if (ShareUsed(moved, share, start)) {
            end = PASS_CONTINUES;
            break;
        }
        int sent = send(transfer->Socket, transfer->SendBuffer + transfer->SendHeldAt,
                        static_cast<int>(transfer->SendHeld), 0);
        if (sent <= 0) {
            // Only a full socket is waited for: a connection reset or aborted brings no further notice.
            lost = sent < 0 && WSAGetLastError() != WSAEWOULDBLOCK;
            break;
        }
        transfer->SendHeld -= static_cast<uint32_t>(sent);
        transfer->SendHeldAt += static_cast<uint32_t>(sent);
        transfer->BytesDone += static_cast<uint32_t>(sent);
        moved += static_cast<uint32_t>(sent);
    }
    // The counters once per pass rather than once per call: a window update costs more than a call.
    if (moved)
        UpdateProgress(transfer, moved);
    if (failed) {
        ShowReadFailed(transfer);
        return PASS_ENDED;
    }
    if (lost) {
        StoppedByPeer(transfer);
        return PASS_ENDED;
    }
    if (ended) {
        FinishSending(transfer);
        return PASS_ENDED;
    }
    if (end == PASS_CONTINUES) {
        if (UserWaiting())
            Rest(transfer);
        else
            PostContinuation(transfer, FD_WRITE);
    }
    return end;
}

static void ShowReadFailed(Transfer *transfer)
{
    CloseTransferFile(transfer);
    StopTransferJoined(transfer,
                       JoinStrings({"Could not read ", OrEmpty(transfer->Path), ". The transfer has stopped."}));
}

static void ShowWriteFailed(Transfer *transfer)
{
    StopTransferJoined(transfer,
                       JoinStrings({"Could not write to ", OrEmpty(transfer->Path), ". The download has stopped."}));
}

static PassEnd ReceiveLoop(Transfer *transfer)
{
    // Not reading now also stops Wine's next read notice, which it posts only after a read.
    if (transfer->BytesDone < transfer->FileSize && UserWaiting()) {
        Rest(transfer);
        return PASS_WAITS;
    }
    uint32_t moved = 0;
    bool finished = transfer->BytesDone >= transfer->FileSize;
    bool failed = false;
    PassEnd end = PASS_WAITS;
    // One receive a pass: each receive that leaves data behind makes Wine post another read notice, so a pass
    // that read on would leave notices queued that find nothing, and the user's messages would wait behind them.
    if (!finished) {
        int got = recv(transfer->Socket, ReceiveBuffer, RECEIVE_PIECE, 0);
        if (got > 0) {
            // Bytes beyond the announced size are the peer's mistake: the file never grows past it.
            uint32_t wanted = transfer->FileSize - transfer->BytesDone;
            uint32_t keep = static_cast<uint32_t>(got) < wanted ? static_cast<uint32_t>(got) : wanted;
            DWORD written = 0;
            if (WriteFile(transfer->File, ReceiveBuffer, keep, &written, nullptr) && written == keep) {
                transfer->BytesDone += written;
                moved = written;
                finished = transfer->BytesDone >= transfer->FileSize;
                end = PASS_CONTINUES;
            } else {
                failed = true;
            }
        }
        if (got != static_cast<int>(RECEIVE_PIECE))
            LookAgain();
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
    if (transfer->State == XFER_SENDING)
        return DiscardPeerBytes(transfer);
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
    CloseTransferFile(transfer);
    StopTransferJoined(transfer, JoinStrings({OrEmpty(transfer->Path), " is larger than the file ",
                                              OrEmpty(transfer->Name),
                                              " offered, so it cannot be the start of it. The file was left "
                                              "unchanged and the download has stopped."}));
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
        ShowTransferProgress(transfer);
        StartProgressTimer(transfer);
        LookAgain();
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

// Only a transfer still waiting takes a connection: a second one for the same transfer is refused.
static void TakeConnection(SOCKET accepted, const sockaddr_in &peer)
{
    Transfer *transfer = FindIncomingByAddress(peer.sin_addr.s_addr, peer.sin_port);
    if (transfer && transfer->State == XFER_WAITING_FOR_SENDER && transfer->Socket == 0) {
        transfer->Socket = accepted;
        transfer->State = XFER_WAITING_FOR_SIZE;
    } else {
        CloseTransferSocket(accepted);
    }
}

// Errors of accept that leave the listening socket itself unusable.
static bool ListenSocketFailed(int error)
{
    return error == WSAENOTSOCK || error == WSAEINVAL || error == WSAENETDOWN;
}

// Closing a listening socket resets every connection still queued in it: what can still be taken is taken first.
static void ReplaceFailedListenSocket()
{
    for (int taken = 0; taken < ACCEPTS_PER_NOTICE; ++taken) {
        sockaddr_in peer = {};
        int length = sizeof peer;
        SOCKET accepted = accept(ListenSocket, reinterpret_cast<sockaddr *>(&peer), &length);
        if (accepted == INVALID_SOCKET)
            break;
        TakeConnection(accepted, peer);
    }
    ReplaceListenSocket();
}

// Every queued connection, up to a bound per notice. The listening socket is kept for the module's life: closing
// it would reset the connections behind the one that failed, and a new one might have to move to another port,
// away from the one that accept lines already name.
static void OnAccept()
{
    bool skipped = false;
    for (int tried = 0; tried < ACCEPTS_PER_NOTICE; ++tried) {
        sockaddr_in peer = {};
        int length = sizeof peer;
        SOCKET accepted = accept(ListenSocket, reinterpret_cast<sockaddr *>(&peer), &length);
        if (accepted != INVALID_SOCKET) {
            TakeConnection(accepted, peer);
            continue;
        }
        int error = WSAGetLastError();
        if (error == WSAEWOULDBLOCK) {
            // A notice with nothing to take: the connection it was for went before it was accepted.
            skipped = skipped || tried == 0;
            break;
        }
        // A connection that is gone before it is accepted (reset or aborted by its peer) is no error to show.
        if (error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAENOTCONN) {
            skipped = true;
            continue;
        }
        if (ListenSocketFailed(error)) {
            ReplaceFailedListenSocket();
            return;
        }
        ShowAcceptError();
        break;
    }
    // After a storm of such connections Wine can stop posting accept notices; asking again turns them back on.
    if (skipped)
        RearmListenSocket();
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
    if (!RecreateTransferSocket(transfer)) {
        KillTimer(HostWindow(), RETRY_TIMER);
        ShowNoTransferSocket();
        return;
    }
    RetryTransfer = transfer;
}

// True when the connection has reached its end (the peer closed or reset it); false while it is open, with data
// or without. Wine's failed accept of a connection reset before it was accepted leaves a close notice with the
// handle that the next accepted socket then receives: for that one the connection is still open.
static bool ConnectionEnded(SOCKET socket)
{
    char byte;
    int got = recv(socket, &byte, 1, MSG_PEEK);
    return got == 0 || (got == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK);
}

// A close notice never touches the listening socket, and one for a socket that is not a live transfer's does
// nothing: its handle may belong to someone else by now.
static void OnClose(Transfer *transfer)
{
    if (transfer->State == XFER_ENDED)
        return;
    // Whatever the peer sent before it closed is still in the socket, and may take more than one pass.
    PassEnd end = transfer->Sending ? OnOutgoingRead(transfer) : OnIncomingRead(transfer);
    if (end == PASS_ENDED)
        return;
    // What came with the offset is dropped too before the connection's end is looked for.
    if (transfer->Sending && transfer->State == XFER_SENDING && end == PASS_WAITS)
        end = DiscardPeerBytes(transfer);
    if (end == PASS_CONTINUES) {
        PostContinuation(transfer, FD_CLOSE);
        return;
    }
    // A download that rests reads the rest after its wake, and stops only then.
    if (!transfer->Sending && transfer->Resting) {
        transfer->CloseSeen = true;
        return;
    }
    // Read to the end: the peer has gone. Otherwise the connection is open and the notice is a late one.
    if (ConnectionEnded(transfer->Socket))
        StoppedByPeer(transfer);
}

// The close notice comes once: a download that rested through it stops when its reads reach the end.
static void AfterIncomingPass(Transfer *transfer, PassEnd end)
{
    if (end == PASS_WAITS && transfer->CloseSeen && !transfer->Resting && transfer->State != XFER_ENDED) {
        transfer->CloseSeen = false;
        OnClose(transfer);
    }
}

static Transfer *FindBySocket(SOCKET socket)
{
    if (Transfer *transfer = FindOutgoingBySocket(socket))
        return transfer;
    return FindIncomingBySocket(socket);
}

void OnSocketNotify(SOCKET socket, uint32_t event, uint32_t error)
{
    if (event == FD_ACCEPT) {
        if (socket == ListenSocket && ListenSocket != INVALID_SOCKET)
            OnAccept();
        return;
    }
    Transfer *transfer = FindBySocket(socket);
    if (!transfer)
        return;
    if (error != 0 && error < TICKET_LIMIT) {
        // A continuation: only for the transfer it was posted for.
        if (transfer->Ticket != error)
            return;
        transfer->Ticket = 0;
        error = 0;
    }
    switch (event) {
    case FD_CONNECT:
        OnConnect(transfer, error);
        break;
    case FD_READ:
        if (transfer->Sending)
            OnOutgoingRead(transfer);
        else
            AfterIncomingPass(transfer, OnIncomingRead(transfer));
        break;
    case FD_WRITE:
        if (transfer->Sending && transfer->State == XFER_SENDING)
            SendLoop(transfer);
        break;
    case FD_CLOSE:
        OnClose(transfer);
        break;
    }
}

void OnWakeTimer(Transfer *transfer)
{
    if (transfer->Window)
        KillTimer(transfer->Window, WAKE_TIMER);
    if (!transfer->Resting)
        return;
    transfer->Resting = false;
    if (transfer->State == XFER_SENDING)
        SendLoop(transfer);
    else if (transfer->State == XFER_RECEIVING)
        AfterIncomingPass(transfer, ReceiveLoop(transfer));
}

void ForgetSocketNotices()
{
    MSG notice;
    bool dropped = true;
    while (dropped)
        dropped = PeekMessageA(&notice, HostWindow(), SOCKET_NOTIFY, SOCKET_NOTIFY, PM_REMOVE | PM_NOYIELD) != 0;
}

void ForgetRetry(Transfer *transfer)
{
    if (RetryTransfer == transfer)
        RetryTransfer = nullptr;
}

void OnRetryTimer()
{
    KillTimer(HostWindow(), RETRY_TIMER);
    Transfer *transfer = RetryTransfer;
    RetryTransfer = nullptr;
    if (transfer)
        ConnectTransfer(transfer, transfer->PeerAddress, transfer->PeerPort);
}
