// The four global lists. One translation unit fixes their order: constructed in this order before OnLoad runs,
// destroyed in the reverse order when the module is unloaded.
#include "im/Im.h"
#include "model/Model.h"
#include "transfer/Transfer.h"

LinkedList<Group> Groups;
LinkedList<ImSession> ImSessions(OwnsItems);
LinkedList<Transfer> OutgoingTransfers(OwnsItems);
LinkedList<Transfer> IncomingTransfers(OwnsItems);
