// Whispers kept for a buddy who was offline: sent in order, one a second at most, while polling sees the buddy
// online, each dropped from the keeping file once the host reports it sent.
#include <string.h>

#include <string>
#include <vector>

#include "base/Module.h"
#include "chat/Chat.h"
#include "im/Im.h"
#include "im/PendingWhispers.h"
#include "model/GameLines.h"
#include "model/Keeping.h"
#include "model/Names.h"

namespace {

const UINT KEPT_SEND_INTERVAL_MS = 1000;

// Buddies seen online with whispers waiting, in the order they were seen (game form as the server wrote them).
std::vector<std::string> Due;
// The kept whisper sent last and not yet reported sent or failed; its player is empty when none is.
std::string InFlightPlayer;
std::string InFlightText;
// A host that reports neither within this many ticks has lost the whisper's trace: it stays kept, and goes out
// again when polling next sees the buddy online.
const unsigned IN_FLIGHT_TICKS = 10;
unsigned InFlightTicks;
bool TimerSet;

bool IsDue(const char *player)
{
    for (const std::string &name : Due)
        if (SameGameName(name.c_str(), player))
            return true;
    return false;
}

void RemoveDue(const char *player)
{
    for (size_t i = 0; i < Due.size(); ++i) {
        if (SameGameName(Due[i].c_str(), player)) {
            Due.erase(Due.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

void StopTimer()
{
    if (TimerSet)
        KillTimer(HostWindow(), KEPT_SEND_TIMER);
    TimerSet = false;
}

void StartTimer()
{
    if (!TimerSet && SetTimer(HostWindow(), KEPT_SEND_TIMER, KEPT_SEND_INTERVAL_MS, nullptr))
        TimerSet = true;
}

bool IsInFlight(const char *player)
{
    return !InFlightPlayer.empty() && SameGameName(InFlightPlayer.c_str(), player);
}

// The oldest kept whisper of the first due buddy who still has one.
void SendNext()
{
    while (!Due.empty()) {
        const std::string player = Due.front();
        const std::vector<std::string> &kept = KeptWhispers(player.c_str());
        if (kept.empty()) {
            Due.erase(Due.begin());
            continue;
        }
        InFlightPlayer = player;
        InFlightText = kept.front();
        InFlightTicks = 0;
        SendGameLine(WhisperLine(player.c_str(), InFlightText.c_str()));
        return;
    }
}

} // namespace

void SendKeptWhispersTo(const char *player)
{
    if (KeptWhispers(player).empty() || IsDue(player))
        return;
    Due.push_back(GameFormOf(player));
    StartTimer();
}

void StopKeptWhispersTo(const char *player)
{
    RemoveDue(player);
    if (IsInFlight(player))
        InFlightPlayer.clear();
}

void OnKeptSendTimer()
{
    // Switched off or cut off: nothing goes out; polling makes the buddies due again once it runs.
    if (!Activated || !Connected) {
        Due.clear();
        InFlightPlayer.clear();
    }
    if (!InFlightPlayer.empty() && ++InFlightTicks > IN_FLIGHT_TICKS) {
        const std::string unreported = InFlightPlayer;
        StopKeptWhispersTo(unreported.c_str());
    }
    if (InFlightPlayer.empty())
        SendNext();
    if (Due.empty() && InFlightPlayer.empty())
        StopTimer();
}

bool OnKeptWhisperSent(const char *player, const char *text)
{
    if (!IsInFlight(player) || !SameWhisperText(InFlightText.c_str(), text))
        return false;
    InFlightPlayer.clear();
    // The user may have dropped the whispers meanwhile, and a new one may wait first now.
    const std::vector<std::string> &kept = KeptWhispers(player);
    if (!kept.empty() && kept.front() == InFlightText)
        DropOldestKeptWhisper(player);
    ShowWaitingWhispers(player);
    return true;
}

bool OnKeptWhisperFailed(const char *player)
{
    if (!IsInFlight(player))
        return false;
    // Gone again: the whisper stays first in line until polling sees the buddy online once more.
    StopKeptWhispersTo(player);
    return true;
}

void StopKeptWhispers()
{
    StopTimer();
    Due.clear();
    InFlightPlayer.clear();
}
