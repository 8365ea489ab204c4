// MessagePump: every host event and forwarded window message, its gates, and the handlers that belong to the frame.
#include <winsock2.h>
#include <windows.h>
#include <stdlib.h>

#include "chat/Chat.h"
#include "frame/Module.h"
#include "im/Im.h"
#include "model/Model.h"
#include "transfer/Transfer.h"

BYTE Connected;
uint32_t ServerConnection;
char *OwnName;

static void OnModuleCommand(uint32_t code, const char *name)
{
    if (!name)
        return;
    switch (code) {
    case CMD_OPEN_IM:
        if (Activated)
            OpenImSession(name);
        else
            MessageBoxA(HostWindow(), "Tolvaris isn't activated.", "Porblem.", MB_OK | MB_ICONEXCLAMATION);
        break;
    case CMD_ADD_BUDDY:
        if (!AddBuddy(name, nullptr))
            MessageBoxA(HostWindow(), "User already on list.", "Error", MB_OK | MB_ICONEXCLAMATION);
        break;
    case CMD_SEND_FILE:
        OfferFile(name);
        break;
    }
}

static void OnTimer(UINT_PTR id)
{
    if (id == POLL_TIMER) {
        // One-shot in effect: each step arms the timer again.
        KillTimer(HostWindow(), POLL_TIMER);
        if (PollArmed)
            PollStep();
    } else if (id == RETRY_TIMER) {
        OnRetryTimer();
    }
}

static void OnOwnName(const HostEventRecord *record)
{
    free(OwnName);
    OwnName = CopyString(record->Name);
}

// The host's record, with both fields terminated within their 2048 bytes whatever the host put there.
static HostEventRecord *EventRecord(uint32_t wParam)
{
    HostEventRecord *record = reinterpret_cast<HostEventRecord *>(static_cast<uintptr_t>(wParam));
    if (record) {
        record->Name[HOST_FIELD_SIZE - 1] = 0;
        record->Text[HOST_FIELD_SIZE - 1] = 0;
    }
    return record;
}

static bool IsRecordEvent(uint32_t message)
{
    switch (message) {
    case HM_WHISPER_RECEIVED:
    case HM_PLAYER_NAME:
    case HM_ONLINE_REPLY:
    case HM_WHISPER_FAILED:
    case HM_WHISPER_SENT:
    case HM_OWN_NAME:
    case HM_SUMMON_REQUEST:
    case HM_JOIN_REQUEST:
        return true;
    }
    return false;
}

extern "C" uint32_t HOSTCALL MessagePump(uint32_t message, uint32_t wParam, uint32_t lParam, uint32_t, uint8_t *hide)
{
    if (!HostReady)
        return 0;
    uint8_t unused = 0;
    if (!hide)
        hide = &unused;
    const bool shown = *hide == 0;

    HostEventRecord *record = nullptr;
    if (IsRecordEvent(message)) {
        record = EventRecord(wParam);
        if (!record)
            return 0;
    }

    switch (message) {
    case WM_COMMAND:
        OnModuleCommand(wParam, reinterpret_cast<const char *>(static_cast<uintptr_t>(lParam)));
        break;
    case WM_TIMER:
        OnTimer(wParam);
        break;
    case HM_CONNECTED:
        Connected = 1;
        break;
    case HM_DISCONNECTED:
        Connected = 0;
        break;
    case HM_WHISPER_RECEIVED:
        if (shown && Connected)
            OnWhisperReceived(record, hide);
        break;
    case HM_PLAYER_NAME:
        if (shown && Connected)
            OnPlayerName(record);
        break;
    case HM_ONLINE_REPLY:
        if (shown && Connected && Activated)
            OnOnlineReply(record);
        break;
    case HM_WHISPER_FAILED:
        if (shown && Connected && Activated)
            OnWhisperFailed(record, hide);
        break;
    case HM_WHISPER_SENT:
        if (shown && Connected)
            OnWhisperSent(record, hide);
        break;
    case HM_OWN_NAME:
        if (shown)
            OnOwnName(record);
        break;
    case HM_CHAT_INPUT:
        if (shown && Activated && wParam)
            OnChatInput(reinterpret_cast<char *>(static_cast<uintptr_t>(wParam)), hide);
        break;
    case HM_SUMMON_REQUEST:
        if (shown)
            OnSummonRequest(record);
        break;
    case HM_JOIN_REQUEST:
        if (shown)
            OnJoinRequest(record);
        break;
    case HM_SERVER_CONNECTION:
        ServerConnection = wParam;
        break;
    case SOCKET_NOTIFY:
        OnSocketNotify(static_cast<SOCKET>(wParam), LOWORD(lParam), HIWORD(lParam));
        break;
    }
    return 0;
}
