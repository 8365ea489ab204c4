// Whisper and request routing: which IM window a whisper or request goes to, whether one is opened for it,
// and whether the game client is told not to show the line.
#include <string.h>

#include "base/Module.h"
#include "chat/Chat.h"
#include "chat/ChatRules.h"
#include "im/Im.h"
#include "model/Settings.h"
#include "transfer/Transfer.h"

namespace {

const size_t PLAYER_NAME_LIMIT = 29;

const char FAILED_NOTICE[] = "* The user was not online to receive your message.";
const char SUMMON_NOTICE[] = "<> The user wishes to summon you.  Type `join to accept, or `decline to decline.";
const char JOIN_NOTICE[] = "<> The user wishes to join you.  Type `summon to accept, or `decline to decline.";

RoutingFlags CurrentFlags()
{
    return {Activated != 0, Settings.HideImWhispers, Settings.ForceWhispersIntoIms, Settings.ForceRequestsIntoIms,
            Settings.HideTransferTalk};
}

// Finds the player's window, or opens one where the route says so, appends the line with append and sets the
// hide byte as the route says. Whether a delivered line is hidden is read after the append: opening and
// appending can show a box, whose modal loop may let the options change.
template <typename Append>
Route Deliver(RoutedEvent event, const HostEventRecord *record, uint8_t *hide, Append append)
{
    uint32_t id = FindImSession(record->Name);
    Route route = RouteEvent(event, CurrentFlags(), id != 0, record->Text);
    if (route.Open) {
        id = OpenImSession(record->Name);
        if (route.TakeFocus)
            ShowImSession(id);
    }
    if (!route.Append) {
        if (route.Hide && hide)
            *hide = 1;
        return route;
    }
    append(id);
    if (hide && HidesDeliveredLine(event, CurrentFlags()))
        *hide = 1;
    return route;
}

} // namespace

void OnWhisperReceived(HostEventRecord *record, uint8_t *hide)
{
    // Before the window is looked up: the transfer's request dialog runs a modal loop, during which windows may
    // open or close.
    if (Activated)
        HandleTransferWhisper(record);
    Route route =
        Deliver(ROUTED_WHISPER_RECEIVED, record, hide, [record](uint32_t id) { AppendReceived(id, record->Text); });
    // Unread, whether a window or only the game client shows it; transfer talk kept out of both is not.
    if (route.Append || !route.Hide)
        NoteArrivedWhisper(record->Name);
}

void OnWhisperSent(HostEventRecord *record, uint8_t *hide)
{
    Deliver(ROUTED_WHISPER_SENT, record, hide, [record](uint32_t id) { AppendSent(id, record->Text); });
}

void OnWhisperFailed(HostEventRecord *record, uint8_t *hide)
{
    Deliver(ROUTED_WHISPER_FAILED, record, hide, [](uint32_t id) { AppendNotice(id, FAILED_NOTICE); });
}

void OnSummonRequest(HostEventRecord *record)
{
    Deliver(ROUTED_REQUEST, record, nullptr, [](uint32_t id) { AppendNotice(id, SUMMON_NOTICE); });
}

void OnJoinRequest(HostEventRecord *record)
{
    Deliver(ROUTED_REQUEST, record, nullptr, [](uint32_t id) { AppendNotice(id, JOIN_NOTICE); });
}

void OnPlayerName(HostEventRecord *record)
{
    uint32_t id = FindImSession(record->Name);
    if (id)
        ShowImSession(id);
    // The host reads the record back after the handler returns.
    if (strlen(record->Name) > PLAYER_NAME_LIMIT)
        record->Name[PLAYER_NAME_LIMIT] = 0;
}
