// Whisper and request routing: which IM window a whisper or request goes to, whether one is opened for it,
// and whether the game client is told not to show the line.
#include <string.h>

#include "base/Module.h"
#include "chat/Chat.h"
#include "chat/ChatRules.h"
#include "im/Im.h"
#include "model/Keeping.h"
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

// An ignored player reaches neither the game client nor the module: no window, no log, no request dialog. Their
// file offers are declined as the user's No declines them.
static bool DropIgnored(const HostEventRecord *record, uint8_t *hide)
{
    if (!IsIgnored(record->Name))
        return false;
    if (hide)
        *hide = 1;
    return true;
}

void OnWhisperReceived(HostEventRecord *record, uint8_t *hide)
{
    if (DropIgnored(record, hide)) {
        if (Activated)
            DeclineIgnoredOffer(record);
        return;
    }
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
    if (!OnKeptWhisperSent(record->Name, record->Text))
        ConfirmWindowWhisper(record->Name, record->Text);
    Deliver(ROUTED_WHISPER_SENT, record, hide, [record](uint32_t id) { AppendSent(id, record->Text); });
}

// The window's own notice first, then what became of the whisper: kept for a buddy, or not.
void OnWhisperFailed(HostEventRecord *record, uint8_t *hide)
{
    const bool keptInFlight = OnKeptWhisperFailed(record->Name);
    Deliver(ROUTED_WHISPER_FAILED, record, hide, [keptInFlight](uint32_t id) {
        AppendNotice(id, FAILED_NOTICE);
        KeepFailedWhisper(id, keptInFlight);
    });
}

void OnSummonRequest(HostEventRecord *record, uint8_t *hide)
{
    if (DropIgnored(record, hide))
        return;
    Deliver(ROUTED_REQUEST, record, nullptr, [](uint32_t id) { AppendNotice(id, SUMMON_NOTICE); });
}

void OnJoinRequest(HostEventRecord *record, uint8_t *hide)
{
    if (DropIgnored(record, hide))
        return;
    Deliver(ROUTED_REQUEST, record, nullptr, [](uint32_t id) { AppendNotice(id, JOIN_NOTICE); });
}

// The host's own event, not the user's asking: an ignored player's window, which the user may keep open, is not
// raised for it. The name is cut all the same, as the host reads the record back.
void OnPlayerName(HostEventRecord *record)
{
    uint32_t id = IsIgnored(record->Name) ? 0 : FindImSession(record->Name);
    if (id)
        ShowImSession(id);
    // The host reads the record back after the handler returns.
    if (strlen(record->Name) > PLAYER_NAME_LIMIT)
        record->Name[PLAYER_NAME_LIMIT] = 0;
}
