// Transfer records and their release rule; negotiation and the socket engine are placeholders until the
// transfer subsystem is built: no offer is made, no whisper is acted on and socket events are ignored.
#include <stdlib.h>

#include "transfer/Transfer.h"

void ReleaseItem(Transfer *transfer)
{
    if (transfer->Socket != INVALID_SOCKET && transfer->Socket != 0) {
        shutdown(transfer->Socket, SD_BOTH);
        closesocket(transfer->Socket);
    }
    free(transfer->FileName);
    if (transfer->File && transfer->File != INVALID_HANDLE_VALUE)
        CloseHandle(transfer->File);
    if (transfer->Window)
        DestroyWindow(transfer->Window);
    free(transfer->PeerName);
    free(transfer);
}

void ReleaseItemArray(Transfer *transfers)
{
    // Arrays are never put in a transfer list; the rule exists so that every element type has one.
    ReleaseItem(transfers);
}

void HandleTransferWhisper(HostEventRecord *) {}

void OfferFile(const char *) {}

void OnSocketNotify(SOCKET, uint32_t, uint32_t) {}

void OnRetryTimer() {}
