// Whisper and request routing: which IM window a whisper or request goes to, whether one is opened for it,
// and whether the game client is told not to show the line.
#include <string.h>

#include "base/Module.h"
#include "chat/Chat.h"
#include "im/Im.h"
#include "model/Settings.h"
#include "transfer/Transfer.h"

namespace {

const size_t PLAYER_NAME_LIMIT = 29;

const char FAILED_NOTICE[] = "* The user was not online to receive your message.";
const char SUMMON_NOTICE[] = "<> The user wishes to summon you.  Type `join to accept, or `decline to decline.";
const char JOIN_NOTICE[] = "<> The user wishes to join you.  Type `summon to accept, or `decline to decline.";

bool IsTransferTalk(const char *text)
{
    return text[0] == '@' && text[1] == '!';
}

// A window is opened for a whisper that has none only while the module is switched on and asked to.
bool ForcedIntoIm()
{
    return Settings.ForceWhispersIntoIms && Activated;
}

void HideIfAsked(uint8_t *hide)
{
    if (Settings.HideImWhispers && Activated)
        *hide = 1;
}

void OnRequest(const HostEventRecord *record, const char *notice)
{
    uint32_t id = FindImSession(record->Name);
    if (!id) {
        if (!Settings.ForceRequestsIntoIms)
            return;
        id = OpenImSession(record->Name);
    }
    // The request also reaches the game client: the hide byte is left alone.
    AppendNotice(id, notice);
}

} // namespace

void OnWhisperReceived(HostEventRecord *record, uint8_t *hide)
{
    if (Activated) {
        HandleTransferWhisper(record);
        if (Settings.HideTransferTalk && IsTransferTalk(record->Text)) {
            *hide = 1;
            return;
        }
    }
    uint32_t id = FindImSession(record->Name);
    if (!id) {
        if (!ForcedIntoIm())
            return;
        // Only opened: whether it takes the focus is the IM window's ImPopFocus matter.
        id = OpenImSession(record->Name);
    }
    AppendReceived(id, record->Text);
    HideIfAsked(hide);
}

void OnWhisperSent(HostEventRecord *record, uint8_t *hide)
{
    if (Activated && Settings.HideTransferTalk && IsTransferTalk(record->Text)) {
        *hide = 1;
        return;
    }
    uint32_t id = FindImSession(record->Name);
    if (!id) {
        if (!ForcedIntoIm())
            return;
        // The user is writing to this player: the new window comes up with the focus.
        id = OpenImSession(record->Name);
        ShowImSession(id);
    }
    AppendSent(id, record->Text);
    HideIfAsked(hide);
}

void OnWhisperFailed(HostEventRecord *record, uint8_t *hide)
{
    uint32_t id = FindImSession(record->Name);
    if (!id)
        return;
    AppendNotice(id, FAILED_NOTICE);
    if (Settings.HideImWhispers)
        *hide = 1;
}

void OnSummonRequest(HostEventRecord *record)
{
    OnRequest(record, SUMMON_NOTICE);
}

void OnJoinRequest(HostEventRecord *record)
{
    OnRequest(record, JOIN_NOTICE);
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
