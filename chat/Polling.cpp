// Online-status polling: one onln check at a time over every buddy of every enabled group, for ever, and what
// an answer about the awaited buddy changes.
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "base/Module.h"
#include "chat/Chat.h"
#include "chat/PollCursor.h"
#include "im/Im.h"
#include "model/DataCodec.h"
#include "model/GameLines.h"
#include "model/Keeping.h"
#include "model/Model.h"
#include "model/Settings.h"

uint8_t PollArmed;

namespace {

PollCursor Cursor;

// How long an answer is awaited, and the pace while the connection is down or there is nothing to ask about.
const UINT POLL_WAIT_MS = 5000;
// A name delay of 0 or below would make the timer call meaningless; it gets what a stored 0 becomes at load.
const UINT FALLBACK_NAME_DELAY_MS = STORED_ZERO_NAME_DELAY_MS;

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

} // namespace

void StopPolling()
{
    KillTimer(HostWindow(), POLL_TIMER);
    // A POLL_TIMER message already on its way finds polling disarmed and does nothing.
    PollArmed = 0;
}

void RewindPolling()
{
    Cursor.BuddyIndex = 0;
}

void PollStep()
{
    if (!Activated)
        return;
    if (!Connected || !Groups.Count) {
        ArmPollTimer(POLL_WAIT_MS);
        return;
    }
    Buddy *buddy = NextPollCheck(Cursor, Groups);
    if (!buddy) {
        // Every group boundary costs one cycle delay: finished, empty or disabled, and the wrap-around too.
        ArmPollTimer(CycleDelay());
        return;
    }
    SendGameLine(OnlineCheckLine(buddy->Name));
    // Without a matching answer in this time the next step asks about the same buddy again.
    ArmPollTimer(POLL_WAIT_MS);
}

void OnOnlineReply(HostEventRecord *record)
{
    // Removals can leave the indices past the end; no check is awaited then.
    Buddy *buddy = AwaitedBuddy(Cursor, Groups);
    if (!buddy)
        return;
    // Answers to checks the user typed, or late ones about a buddy already passed, are not ours.
    if (!IsAwaitedName(record->Name, buddy->Name))
        return;

    TakeAnswer(Cursor);
    SetBuddyLastReply(buddy, static_cast<uint32_t>(time(nullptr)));
    // Any nonzero byte means online; Online stays a 0 or 1 so that the next answer compares with it.
    const BYTE status = record->Text[0] ? 1 : 0;
    if (status) {
        // Written soon when the buddy has just come online; later replies reach the disk less often.
        SetLastSeen(record->Name, static_cast<uint32_t>(time(nullptr)), status != buddy->Online);
        SendKeptWhispersTo(record->Name);
    } else {
        // The last online reply's time is on disk soon after the buddy is gone.
        if (buddy->Online)
            WriteKeepingSoon();
        StopKeptWhispersTo(record->Name);
    }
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
