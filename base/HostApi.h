// The contract between the proxy and a module: records, services, exports and event ids, shared by the module and the stand-in host.
#pragma once

#include <windows.h>
#include <stddef.h>
#include <stdint.h>

// Every export and every host service uses the C calling convention; every argument is 32 bits wide.
#define HOSTCALL __cdecl

// Room a module gives each record the host fills: the host writes as much as its own version of the record holds,
// which may be far more than the fields a module reads.
const size_t HOST_RECORD_ROOM = 4096;

// The host fills this when the module hands its address to FillParlInfo. A module reads only HostWindow;
// the rest belongs to the host.
struct HostInfo {
    HWND HostWindow;
    uint32_t Reserved[HOST_RECORD_ROOM / 4 - 1];
};

typedef void(HOSTCALL *ActivateModuleFn)(HINSTANCE module, uint32_t on);
typedef void(HOSTCALL *GetModuleFolderFn)(HINSTANCE module, char *folder1024);
typedef void(HOSTCALL *SendToServerFn)(uint32_t connection, const char *bytes, uint32_t count, uint32_t reserved);
typedef void(HOSTCALL *PrintToClientFn)(const char *text);
typedef uint32_t(HOSTCALL *GetHostVersionFn)(void);
typedef void(HOSTCALL *UnusedServiceFn)(void);

// A table of 32-bit function pointers filled by FillParlExports. Positions count from 1; only the five named
// entries are used, the others may be null.
struct HostServices {
    UnusedServiceFn Unused1;
    UnusedServiceFn Unused2;
    UnusedServiceFn Unused3;
    ActivateModuleFn ActivateModule;   // 4: the host calls the module's Activate with true
    GetModuleFolderFn GetModuleFolder; // 5: the module's folder, ending in a backslash
    SendToServerFn SendToServer;       // 6: bytes to the game server as they are
    UnusedServiceFn Unused7;
    UnusedServiceFn Unused8;
    UnusedServiceFn Unused9;
    PrintToClientFn PrintToClient;     // 10: text into the game client's chat display
    UnusedServiceFn Unused11;
    GetHostVersionFn GetHostVersion;   // 12: 1300 means version 1.30.0
    UnusedServiceFn Unused13;
    UnusedServiceFn Unused14;
    UnusedServiceFn Unused15;
    UnusedServiceFn Unused16;
    UnusedServiceFn Reserved[HOST_RECORD_ROOM / 4 - 16];
};

static_assert(sizeof(void *) == 4, "the host contract is 32-bit");
static_assert(offsetof(HostServices, ActivateModule) == 3 * 4, "ActivateModule is entry 4");
static_assert(offsetof(HostServices, GetModuleFolder) == 4 * 4, "GetModuleFolder is entry 5");
static_assert(offsetof(HostServices, SendToServer) == 5 * 4, "SendToServer is entry 6");
static_assert(offsetof(HostServices, PrintToClient) == 9 * 4, "PrintToClient is entry 10");
static_assert(offsetof(HostServices, GetHostVersion) == 11 * 4, "GetHostVersion is entry 12");
static_assert(sizeof(HostInfo) == HOST_RECORD_ROOM && sizeof(HostServices) == HOST_RECORD_ROOM,
              "each record has the room a host may fill");

const size_t HOST_FOLDER_SIZE = 1024;
const size_t HOST_FIELD_SIZE = 2048;

// The record of an event about a player. Both fields are zero-terminated; the module may shorten Name
// (HM_PLAYER_NAME) and the host reads the record back after MessagePump returns.
struct HostEventRecord {
    char Name[HOST_FIELD_SIZE];
    char Text[HOST_FIELD_SIZE];
};
static_assert(sizeof(HostEventRecord) == 4096, "HostEventRecord is 4096 bytes");
static_assert(offsetof(HostEventRecord, Text) == 2048, "Text starts at 2048");

// Support library exports, found with GetProcAddress in the already loaded library.
#define HOST_SUPPORT_LIBRARY "ParlaxaModule.dll"
typedef void(HOSTCALL *FillParlInfoFn)(HostInfo *info);
typedef void(HOSTCALL *FillParlExportsFn)(HostServices *services);

// Module exports, by these undecorated names.
typedef void(HOSTCALL *OnLoadFn)(void);
typedef void(HOSTCALL *BeckonFn)(void);
typedef void(HOSTCALL *ActivateFn)(uint8_t on);
typedef uint32_t(HOSTCALL *MessagePumpFn)(uint32_t message, uint32_t wParam, uint32_t lParam, uint32_t reserved,
                                          uint8_t *hide);
typedef void(HOSTCALL *ShutdownFn)(void);

const uint32_t HOST_MIN_VERSION = 1300;

// Host events passed to MessagePump.
enum HostEvent : uint32_t {
    HM_CONNECTED = 0x0423,
    HM_DISCONNECTED = 0x0424,
    HM_WHISPER_RECEIVED = 0x0427,
    HM_PLAYER_NAME = 0x042A,
    HM_ONLINE_REPLY = 0x042D,
    HM_WHISPER_FAILED = 0x042F,
    HM_WHISPER_SENT = 0x0430,
    HM_OWN_NAME = 0x0437,
    HM_CHAT_INPUT = 0x044F,
    HM_SUMMON_REQUEST = 0x0473,
    HM_JOIN_REQUEST = 0x0474,
    HM_SERVER_CONNECTION = 0x048A,
};

// Window messages of the host window that the host forwards to MessagePump.
const uint32_t SOCKET_NOTIFY = 0x05F4;

// Timers the module sets on the host window.
const UINT_PTR POLL_TIMER = 0xFAB2;
const UINT_PTR RETRY_TIMER = 0x3333;
// Writes the buddy list's changes shortly after they are made.
const UINT_PTR SAVE_TIMER = 0x5AFE;
// Tries again to listen on the port of a listening socket that had to be replaced.
const UINT_PTR LISTEN_TIMER = 0x715E;
// Writes the keeping file's changes, and sends whispers kept for a buddy who has come online.
const UINT_PTR KEEP_TIMER = 0x4B45;
const UINT_PTR KEPT_SEND_TIMER = 0x4B53;

// Module commands: WM_COMMAND of the host window with one of these codes and lParam pointing to a player name.
const uint32_t CMD_OPEN_IM = 0x033EB4FF;
const uint32_t CMD_ADD_BUDDY = 0x0790271F;
const uint32_t CMD_SEND_FILE = 0x13E18009;
