// Online-status polling: one onln check at a time over every buddy of every enabled group, for ever, and what
// an answer about the awaited buddy changes.
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "base/Module.h"
#include "base/Strings.h"
#include "chat/Chat.h"
#include "im/Im.h"
#include "model/GameLines.h"
#include "model/Model.h"
#include "model/Settings.h"

uint8_t PollArmed;

namespace {

uint32_t PollGroupIndex;
uint32_t PollBuddyIndex;

// A buddy the server never answers about, or answers about spelled otherwise, would be asked about for ever and
// every other status would freeze: after this many checks in a row without a matching answer the cycle moves on.
const unsigned CHECKS_PER_BUDDY = 3;
// The buddy the outstanding checks were about, compared by address only (it may have been removed since), and
// how many checks in a row went to it without a matching answer.
const Buddy *UnansweredBuddy;
unsigned UnansweredChecks;

// How long an answer is awaited, and the pace while the connection is down or there is nothing to ask about.
const UINT POLL_WAIT_MS = 5000;
// A name delay of 0 or below would make the timer call meaningless; it gets what a stored 0 becomes at load.
const UINT FALLBACK_NAME_DELAY_MS = 750;

const char LOGGED_ON_NOTICE[] = "<> The user has logged on.";
const char LOGGED_OFF_NOTICE[] = "<> The user has logged off.";

// Setting the timer again replaces a pending POLL_TIMER, so only one step is ever due.
void ArmPollTimer(UINT interval)
{
    SetTimer(HostWindow(), POLL_TIMER, interval, nullptr);
    PollArmed = 1;
}

UINT NameDelay()
{
    return Settings.NameDelayMs > 0 ? static_cast<UINT>(Settings.NameDelayMs) : FALLBACK_NAME_DELAY_MS;
}

// A cycle delay of 0 still paces the cycle, at the fastest the system timer goes.
UINT CycleDelay()
{
    return Settings.CycleDelayMs ? Settings.CycleDelayMs : USER_TIMER_MINIMUM;
}

// The name as the game writes it, equal but for the case of ASCII letters; spaces in the stored name stand
// for '|' in the game's.
bool IsAwaitedName(const char *gameName, const char *name)
{
    if (strlen(gameName) != strlen(name))
        return false;
    char *asked = CopyString(name);
    // Without memory for the copy the answer cannot be compared; the check is simply asked again.
    if (!asked)
        return false;
    ToGameForm(asked);
    bool same = SameGameName(gameName, asked);
    free(asked);
    return same;
}

// The buddy to ask about now, or null at a group boundary, or after the last group; skips the awaited buddy
// once it has gone unanswered CHECKS_PER_BUDDY times, leaving its status as it was.
Buddy *NextToAsk(Group *group)
{
    if (PollBuddyIndex >= group->Buddies.Count)
        return nullptr;
    Buddy *buddy = group->Buddies.ItemAt(PollBuddyIndex);
    if (buddy != UnansweredBuddy || UnansweredChecks < CHECKS_PER_BUDDY)
        return buddy;
    UnansweredBuddy = nullptr;
    UnansweredChecks = 0;
    ++PollBuddyIndex;
    return PollBuddyIndex < group->Buddies.Count ? group->Buddies.ItemAt(PollBuddyIndex) : nullptr;
}

void CountCheck(const Buddy *buddy)
{
    if (buddy != UnansweredBuddy) {
        UnansweredBuddy = buddy;
        UnansweredChecks = 0;
    }
    ++UnansweredChecks;
}

} // namespace

void StopPolling()
{
    KillTimer(HostWindow(), POLL_TIMER);
    // A POLL_TIMER message already on its way finds polling disarmed and does nothing.
    PollArmed = 0;
}

void RewindPolling()
{
    PollBuddyIndex = 0;
}

void PollStep()
{
    if (!Activated)
        return;
    if (!Connected || !Groups.Count) {
        ArmPollTimer(POLL_WAIT_MS);
        return;
    }
    if (PollGroupIndex >= Groups.Count) {
        PollGroupIndex = 0;
        PollBuddyIndex = 0;
        ArmPollTimer(CycleDelay());
        return;
    }
    Group *group = Groups.ItemAt(PollGroupIndex);
    Buddy *buddy = group->Enabled ? NextToAsk(group) : nullptr;
    if (!buddy) {
        // Every group boundary costs one cycle delay: finished, empty or disabled, and the wrap-around too.
        ++PollGroupIndex;
        PollBuddyIndex = 0;
        if (PollGroupIndex >= Groups.Count)
            PollGroupIndex = 0;
        ArmPollTimer(CycleDelay());
        return;
    }
    CountCheck(buddy);
    SendGameLine(OnlineCheckLine(buddy->Name));
    // Without a matching answer in this time the next step asks about the same buddy again.
    ArmPollTimer(POLL_WAIT_MS);
}

void OnOnlineReply(HostEventRecord *record)
{
    // Removals can leave the indices past the end; no check is awaited then.
    if (PollGroupIndex >= Groups.Count)
        return;
    Group *group = Groups.ItemAt(PollGroupIndex);
    if (PollBuddyIndex >= group->Buddies.Count)
        return;
    Buddy *buddy = group->Buddies.ItemAt(PollBuddyIndex);
    // Answers to checks the user typed, or late ones about a buddy already passed, are not ours.
    if (!IsAwaitedName(record->Name, buddy->Name))
        return;

    ++PollBuddyIndex;
    UnansweredBuddy = nullptr;
    UnansweredChecks = 0;
    buddy->LastReply = static_cast<uint32_t>(time(nullptr));
    // Any nonzero byte means online; Online stays a 0 or 1 so that the next answer compares with it.
    const BYTE status = record->Text[0] ? 1 : 0;
    if (status == buddy->Online) {
        ArmPollTimer(NameDelay());
        return;
    }

    SetBuddyOnline(buddy, status);
    if (Settings.OnlineNotifications)
        PrintToClient({"\n(<> ", record->Name, status ? " is logged on.\n" : " has logged off.\n"});
    if (uint32_t id = FindImSession(record->Name))
        AppendNotice(id, status ? LOGGED_ON_NOTICE : LOGGED_OFF_NOTICE);
    ArmPollTimer(NameDelay());
}
