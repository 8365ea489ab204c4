// Direct file transfers between two modules: records, negotiation and the socket engine's entry points.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <stdint.h>

#include "frame/HostApi.h"
#include "model/LinkedList.h"

struct Transfer {
    SOCKET Socket;
    char *FileName;
    HANDLE File;
    HWND Window;
    char *PeerName;
};

// Closes the socket, frees the first string, closes the file, destroys the window, frees the second string.
void ReleaseItem(Transfer *transfer);
void ReleaseItemArray(Transfer *transfers);

extern LinkedList<Transfer> OutgoingTransfers;
extern LinkedList<Transfer> IncomingTransfers;

// Acts on @!TCPXFER lines inside a received whisper.
void HandleTransferWhisper(HostEventRecord *record);
// Lets the user choose a file and offers it to the named player.
void OfferFile(const char *name);
void OnSocketNotify(SOCKET socket, uint32_t event, uint32_t error);
void OnRetryTimer();
