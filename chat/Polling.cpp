// Online-status polling: the onln cycle over every enabled group. Placeholder until polling is built: the
// cycle's state exists, nothing is sent and no timer is armed.
#include "chat/Chat.h"

uint32_t PollGroupIndex;
uint32_t PollBuddyIndex;
uint8_t PollArmed;

void PollStep() {}

void OnOnlineReply(HostEventRecord *) {}
