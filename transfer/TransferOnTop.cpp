// The open transfer windows as one: made topmost or ordinary again when the transfer option changes.
#include "base/TopWindows.h"
#include "transfer/Transfer.h"

static void SetTopmostAll(const LinkedList<Transfer> &list, bool onTop)
{
    for (ListNode<Transfer> *node = list.Head; node; node = node->Next)
        SetTopmost(node->Item->Window, onTop);
}

void SetTransferWindowsOnTop(bool onTop)
{
    SetTopmostAll(OutgoingTransfers, onTop);
    SetTopmostAll(IncomingTransfers, onTop);
}
