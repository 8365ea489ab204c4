// Direct file transfers between two modules: the record and its lists, the negotiation over whispers and the
// socket engine. The transfer windows, which show them, are in TransferWindow.h.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <shellapi.h>
#include <stdint.h>

#include "base/HostApi.h"
#include "model/LinkedList.h"

enum TransferState : uint32_t {
    XFER_WAITING_FOR_SENDER = 1, // incoming: accepted by the user, waiting for the sender to connect
    XFER_RECEIVING = 2,          // incoming: size received, offset sent
    XFER_OFFERED = 3,            // outgoing: offer sent, waiting for an answer
    XFER_CONNECTING = 4,         // outgoing: accepted, connecting or waiting to retry
    XFER_SENDING = 5,            // outgoing: sending data
    XFER_WAITING_FOR_OFFSET = 6, // outgoing: connected and size sent
    XFER_WAITING_FOR_SIZE = 7,   // incoming: connection accepted
    XFER_ENDED = 8,              // finished, stopped or declined: only closing the window is left
};

struct Transfer {
    char *Name;
    uint32_t State;
    HANDLE File;
    uint32_t BytesDone;
    uint32_t FileSize;
    HWND Window;
    SOCKET Socket;
    uint32_t PeerAddress; // network byte order
    uint16_t PeerPort;    // network byte order
    uint8_t Sending;
    uint16_t LocalPort; // host byte order
    uint32_t SpeedBytes;
    uint32_t SpeedTime;
    // The file's path as boxes and the shell are given it (the ANSI code page, '_' for what it cannot hold), and
    // as it is, by which the file is opened.
    char *Path;
    wchar_t *WidePath;
    // The size or the offset as it arrives: a peer may deliver the four bytes in several pieces.
    uint8_t WireBytes[4];
    uint32_t WireCount;
    // Progress shown in the window, so that a piece that changes nothing visible costs no window update.
    uint32_t ShownPercent;
    uint32_t ShownSize;
    uint32_t ShownBytes;
    DWORD ShownTick; // GetTickCount of the last update of the counters
    bool CountersShown;
    // Sending: bytes read from the file and not yet taken by the socket, SendHeld bytes from SendHeldAt.
    char *SendBuffer;
    uint32_t SendHeld;
    uint32_t SendHeldAt;
    // Stepped aside for the user's input, painting or timers; TRANSFER_WAKE or the window's WAKE_TIMER goes on.
    bool Resting;
    // The peer's close notice has come (it comes once).
    bool CloseSeen;
    // The ticket of the continuation notice posted for this transfer, 0 for none.
    uint32_t Ticket;
    // Bytes moved over this connection (the resume offset not counted), and the GetTickCount of the first and
    // the last piece: the average speed shown at the end.
    uint32_t BytesMoved;
    DWORD FirstMoveTick;
    DWORD LastMoveTick;
};

// Shuts down and closes the socket, frees the name, closes the file, destroys the window, frees the paths.
void ReleaseItem(Transfer *transfer);
void ReleaseItemArray(Transfer *transfers);

// Read anywhere; changed only by Transfers.cpp.
extern LinkedList<Transfer> OutgoingTransfers;
extern LinkedList<Transfer> IncomingTransfers;
// Takes the transfer out of its direction's list, releasing it.
void ForgetTransfer(Transfer *transfer);
// At unload: every transfer released, its window destroyed.
void ReleaseTransfers();
// At unload, once every socket of the module is closed: the socket notices still queued for the host's window,
// the module's own continuations among them, are dropped. The host's window outlives the module, and the next
// module loaded into it may give the same handles to its sockets and, starting again, the same tickets.
void ForgetSocketNotices();

// The first local port tried for an outgoing transfer's socket.
const uint16_t SendPortBase = 1983;

// The buffers (in characters) a transfer's open-file and save-file dialogs fill: the chosen file's whole path,
// and its bare name (the file title), which the offer line carries in the ANSI code page.
const size_t TRANSFER_PATH_SIZE = 1284;
const size_t TRANSFER_TITLE_SIZE = 1024;

// Negotiation.
// Lets the user choose a file and offers it to the named player (spaces or '|').
void OfferFile(const char *name);
// Offers the file at path as OfferFile offers a chosen one, without the dialog.
void OfferPath(const char *name, const wchar_t *path);
// Files dropped on a window for the named player, by their wide names: the first is offered with OfferPath, with
// a box (owned by owner) when there were several; a folder is refused with a box. Finishes the drop.
void OfferDroppedFiles(HWND owner, const char *name, HDROP drop);
// Acts on @!TCPXFER lines inside a received whisper.
void HandleTransferWhisper(HostEventRecord *record);
// A whisper from an ignored player: an offer in it is declined without asking, with the line No sends; nothing
// else in it is acted on.
void DeclineIgnoredOffer(const HostEventRecord *record);
void ShowTransferRequest(const char *name, const char *file, uint32_t address, uint16_t port);
// Closes an open File Transfer Request dialog (at unload).
void CloseTransferRequest();
// The machine's own IPv4 address as dotted-quad text into a buffer of at least 16 bytes; false when there is none.
bool OwnAddressText(char *text, size_t size);

// Engine.
enum StartSendResult { SEND_STARTED, SEND_REFUSED, SEND_FAILED };
// The path is the file's own; the title is its name as the offer carries it.
StartSendResult StartSend(const char *name, const wchar_t *path, const char *title, Transfer **started);
Transfer *StartReceive(const char *name, uint32_t address, uint16_t port, const wchar_t *path, const char *title);
Transfer *FindOutgoingByName(const char *name);
Transfer *FindIncomingByAddress(uint32_t address, uint16_t port);
Transfer *FindIncomingBySocket(SOCKET socket);
Transfer *FindOutgoingBySocket(SOCKET socket);
void ConnectTransfer(Transfer *transfer, uint32_t address, uint16_t port);
// Counts bytes just moved (BytesDone already includes them) into the speed text and the counters.
void UpdateProgress(Transfer *transfer, uint32_t bytes);
// The one-second refresh of the counters while data moves (a timer on the transfer window).
void OnProgressTimer(Transfer *transfer);
// Goes on with a transfer that stepped aside for the user: its WAKE_TIMER or TRANSFER_WAKE.
void OnWakeTimer(Transfer *transfer);
bool RecreateTransferSocket(Transfer *transfer);
void OnSocketNotify(SOCKET socket, uint32_t event, uint32_t error);
void OnRetryTimer();
// A transfer being released is no longer the one RETRY_TIMER tries again.
void ForgetRetry(Transfer *transfer);

// Shared within the transfer subsystem.
// The transfer window's timer that refreshes the counters while data moves.
const UINT_PTR PROGRESS_TIMER = 1;
// The transfer window's timer that brings a transfer back after it stepped aside for the user.
const UINT_PTR WAKE_TIMER = 2;
// Posted to a resting transfer's window once the user's first waiting message has come out of the queue: the
// transfer goes on as its WAKE_TIMER would have it.
const UINT TRANSFER_WAKE = WM_APP + 0x10;
// Ends the watch for the user's messages (at unload).
void StopWatchingUser();
// A transfer that ends or goes rests no longer; the watch for the user ends with the last one that rested.
void EndRest(Transfer *transfer);
// Shuts down and closes a transfer socket if set, and sets it to 0.
void CloseTransferSocket(SOCKET &socket);
void CloseTransferFile(Transfer *transfer);
// Moves the file position to offset; the protocol's offsets are unsigned 32-bit.
void SeekTransferFile(HANDLE file, uint32_t offset);
// The box for a socket that cannot be made or bound.
void ShowNoTransferSocket();
// The open-file and save-file dialogs of a transfer, by wide names: one file of any kind, chosen into path
// (which may hold a name to suggest) and its bare name into title; sizes in characters. A choice whose path is
// longer than pathSize is refused with a box.
bool ChooseTransferFile(bool save, HWND owner, const wchar_t *filter, const wchar_t *caption, wchar_t *path,
                        size_t pathSize, wchar_t *title, size_t titleSize);

// The File Transfer Request dialog.
INT_PTR CALLBACK TransferRequestDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
