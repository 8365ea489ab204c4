// MessagePump: every host event and forwarded window message, its gates, and the handlers that belong to the frame.
#include <winsock2.h>
#include <windows.h>
#include <stdlib.h>
#include <string.h>

#include "base/Module.h"
#include "base/Strings.h"
#include "chat/Chat.h"
#include "im/Im.h"
#include "model/Keeping.h"
#include "model/Model.h"
#include "model/Settings.h"
#include "transfer/ListenSocket.h"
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
        else if (*name) // an empty name adds nothing, so nothing is saved
            SaveDataFile();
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
    } else if (id == SAVE_TIMER) {
        OnSaveTimer();
    } else if (id == LISTEN_TIMER) {
        OnListenTimer();
    } else if (id == KEEP_TIMER) {
        OnKeepTimer();
    } else if (id == KEPT_SEND_TIMER) {
        OnKeptSendTimer();
    }
}

static void OnOwnName(const HostEventRecord *record)
{
    free(OwnName);
    // Null when memory runs out: the name stays unknown, as before the first one arrived.
    OwnName = CopyString(record->Name);
}

// How much of the host's record an event's handler reads.
enum RecordUse { NAME_ONLY, NAME_AND_STATUS, NAME_AND_TEXT };

// The host's record is read, never written, and no further than each field's zero byte: a host may hand a record
// it cannot be written to, or one that ends after the fields its event needs. The handlers get a terminated copy.
static bool ReadRecord(uint32_t wParam, RecordUse use, HostEventRecord &copy)
{
    const HostEventRecord *record = reinterpret_cast<const HostEventRecord *>(static_cast<uintptr_t>(wParam));
    if (!record)
        return false;
    size_t length = strnlen(record->Name, HOST_FIELD_SIZE - 1);
    memcpy(copy.Name, record->Name, length);
    copy.Name[length] = 0;
    copy.Text[0] = 0;
    if (use == NAME_AND_STATUS) {
        copy.Text[0] = record->Text[0];
        copy.Text[1] = 0;
    } else if (use == NAME_AND_TEXT) {
        length = strnlen(record->Text, HOST_FIELD_SIZE - 1);
        memcpy(copy.Text, record->Text, length);
        copy.Text[length] = 0;
    }
    return true;
}

// HM_PLAYER_NAME may shorten the name, and the host reads its record back: the one write into it.
static void OnPlayerNameEvent(uint32_t wParam, HostEventRecord &copy)
{
    size_t length = strlen(copy.Name);
    OnPlayerName(&copy);
    size_t kept = strlen(copy.Name);
    if (kept < length)
        reinterpret_cast<HostEventRecord *>(static_cast<uintptr_t>(wParam))->Name[kept] = 0;
}

// The hide byte comes only with the host's own events; window messages may carry anything in its place.
static bool Shown(const uint8_t *hide)
{
    return *hide == 0;
}

static void Dispatch(uint32_t message, uint32_t wParam, uint32_t lParam, uint8_t *hide)
{
    HostEventRecord copy;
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
        if (Shown(hide) && Connected && ReadRecord(wParam, NAME_AND_TEXT, copy))
            OnWhisperReceived(&copy, hide);
        break;
    case HM_PLAYER_NAME:
        if (Shown(hide) && Connected && ReadRecord(wParam, NAME_ONLY, copy))
            OnPlayerNameEvent(wParam, copy);
        break;
    case HM_ONLINE_REPLY:
        if (Shown(hide) && Connected && Activated && ReadRecord(wParam, NAME_AND_STATUS, copy))
            OnOnlineReply(&copy);
        break;
    case HM_WHISPER_FAILED:
        if (Shown(hide) && Connected && Activated && ReadRecord(wParam, NAME_ONLY, copy))
            OnWhisperFailed(&copy, hide);
        break;
    case HM_WHISPER_SENT:
        if (Shown(hide) && Connected && ReadRecord(wParam, NAME_AND_TEXT, copy))
            OnWhisperSent(&copy, hide);
        break;
    case HM_OWN_NAME:
        if (Shown(hide) && ReadRecord(wParam, NAME_ONLY, copy))
            OnOwnName(&copy);
        break;
    case HM_CHAT_INPUT:
        if (Shown(hide) && Activated && wParam)
            OnChatInput(reinterpret_cast<char *>(static_cast<uintptr_t>(wParam)), hide);
        break;
    case HM_SUMMON_REQUEST:
        if (Shown(hide) && ReadRecord(wParam, NAME_ONLY, copy))
            OnSummonRequest(&copy, hide);
        break;
    case HM_JOIN_REQUEST:
        if (Shown(hide) && ReadRecord(wParam, NAME_ONLY, copy))
            OnJoinRequest(&copy, hide);
        break;
    case HM_SERVER_CONNECTION:
        ServerConnection = wParam;
        break;
    case SOCKET_NOTIFY:
        OnSocketNotify(static_cast<SOCKET>(wParam), LOWORD(lParam), HIWORD(lParam));
        break;
    }
}

// Events that only store a value the host reports. They are taken while start-up is still under way too: a
// load-time box's modal loop lets the host report the connection then, and it does not report it again.
static bool StoresOnly(uint32_t message)
{
    return message == HM_CONNECTED || message == HM_DISCONNECTED || message == HM_SERVER_CONNECTION ||
           message == HM_OWN_NAME;
}

extern "C" uint32_t HOSTCALL MessagePump(uint32_t message, uint32_t wParam, uint32_t lParam, uint32_t, uint8_t *hide)
{
    if (!ModuleReady && !(ModuleStarting && StoresOnly(message)))
        return 0;
    uint8_t unused = 0;
    try {
        Dispatch(message, wParam, lParam, hide ? hide : &unused);
    } catch (...) {
        StopAfterFailure();
    }
    return 0;
}
