// The library entry point and the four lifecycle exports: load, switching on and off, the window toggle, unload.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <stdlib.h>
#include <string.h>

#include "base/ControlFont.h"
#include "base/Module.h"
#include "base/Strings.h"
#include "buddylist/BuddyList.h"
#include "chat/Chat.h"
#include "chat/OnlineAlerts.h"
#include "im/Im.h"
#include "model/Keeping.h"
#include "model/Model.h"
#include "model/Settings.h"
#include "res/resource.h"
#include "transfer/ListenSocket.h"
#include "transfer/Transfer.h"
#include "transfer/TransferHistory.h"

HINSTANCE ModuleInstance;
HostInfo Host;
HostServices Services;
bool HostReady;
bool ModuleReady;
bool ModuleStarting;

BYTE Activated;

HACCEL Accelerators;
HICON ModuleIcon;
HMENU ContextMenu;
HBITMAP ButtonBitmaps[BUTTON_BITMAP_COUNT];

const char BUDDY_LIST_CLASS[] = "Tolvaris";
const char IM_CLASS[] = "TL_IMClass";

static bool SocketsStarted;
static bool Failed;

static const char HOST_TOO_OLD[] = "Tolvaris requires at least version 1.30.0 of the Parlaxa proxy to run properly.";
static const char WRONG_WINSOCK[] = "Could not load proper version of Winsock.";
static const char NO_SUPPORT_LIBRARY[] =
    "Tolvaris could not find the proxy's support library ParlaxaModule.dll or its exports FillParlInfo and "
    "FillParlExports.\n\nTolvaris stays inactive until it is loaded by a proxy that provides them.";
static const char STOPPED[] =
    "Tolvaris ran into an error it cannot recover from (most likely the proxy ran out of memory) and has stopped.\n\n"
    "It stays inactive until the proxy loads it again. Changes made since its data file was last saved are not "
    "saved.";

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        ModuleInstance = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

// Both records come from the support library the host has already loaded into the process; without either of
// them, or without the services the module calls, nothing else can work.
static bool FindHost()
{
    HMODULE support = GetModuleHandleA(HOST_SUPPORT_LIBRARY);
    FillParlInfoFn fillInfo = nullptr;
    FillParlExportsFn fillExports = nullptr;
    if (support) {
        fillInfo = reinterpret_cast<FillParlInfoFn>(GetProcAddress(support, "FillParlInfo"));
        fillExports = reinterpret_cast<FillParlExportsFn>(GetProcAddress(support, "FillParlExports"));
    }
    if (!fillInfo || !fillExports)
        return false;
    fillInfo(&Host);
    fillExports(&Services);
    return Services.ActivateModule && Services.GetModuleFolder && Services.SendToServer && Services.PrintToClient &&
           Services.GetHostVersion;
}

static void RegisterWindowClass(const char *name, WNDPROC procedure)
{
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_OWNDC;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = ModuleInstance;
    windowClass.hIcon = ModuleIcon;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = name;
    RegisterClassExA(&windowClass);
}

// Only a damaged file is worth a word: a first start and a good file load silently.
static void ReportDataFileLoad(const DataFileLoad &loaded)
{
    char *joined = nullptr;
    const char *text;
    if (loaded.Outcome == DATA_FILE_DAMAGED_KEPT) {
        joined = JoinStrings({"Tolvaris could not read all of its data file. What could be read has been loaded.\n\n"
                              "The damaged file has been kept as\n",
                              loaded.KeptAs});
        text = joined ? joined : "";
    } else if (loaded.Outcome == DATA_FILE_DAMAGED_NOT_KEPT) {
        text = "Tolvaris could not read all of its data file, and no copy of it could be kept. What could be "
               "read has been loaded; the rest will be lost when the buddy list is next saved.";
    } else {
        return;
    }
    MessageBoxA(HostWindow(), text, "Tolvaris", MB_OK | MB_ICONEXCLAMATION);
    free(joined);
}

// The keeping file is silent unless damaged: the module then starts without what it kept.
static void ReportKeepFileLoad(const KeepFileLoad &loaded)
{
    char *joined = nullptr;
    const char *text;
    if (loaded.Outcome == KEEP_FILE_DAMAGED_KEPT) {
        joined = JoinStrings({"Tolvaris could not read its keeping file (waiting whispers, last-seen times, ignored "
                              "players, alerts and transfers) and has started without what it kept.\n\n"
                              "The damaged file has been kept as\n",
                              loaded.KeptAs});
        text = joined ? joined : "";
    } else if (loaded.Outcome == KEEP_FILE_DAMAGED_NOT_KEPT) {
        text = "Tolvaris could not read its keeping file (waiting whispers, last-seen times, ignored players, "
               "alerts and transfers), and no copy of it could be kept. Tolvaris has started without what it "
               "kept; the file will be replaced at the next change.";
    } else {
        return;
    }
    MessageBoxA(HostWindow(), text, "Tolvaris", MB_OK | MB_ICONEXCLAMATION);
    free(joined);
}

// The module runs inside the host's process: an exception that left an export would end it, and with it the
// user's game connection.
void StopAfterFailure()
{
    ModuleReady = false;
    ModuleStarting = false;
    if (Failed)
        return;
    Failed = true;
    MessageBoxA(HostWindow(), STOPPED, "Tolvaris", MB_OK | MB_ICONERROR);
}

static void StartModule()
{
    ModuleStarting = true;
    if (Services.GetHostVersion() < HOST_MIN_VERSION)
        MessageBoxA(HostWindow(), HOST_TOO_OLD, "Warning", MB_OK | MB_ICONEXCLAMATION);

    Accelerators = LoadAcceleratorsA(ModuleInstance, MAKEINTRESOURCEA(IDA_EDIT_KEYS));

    WSADATA sockets;
    SocketsStarted = WSAStartup(MAKEWORD(2, 2), &sockets) == 0;
    if (!SocketsStarted || sockets.wVersion != MAKEWORD(2, 2))
        MessageBoxA(HostWindow(), WRONG_WINSOCK, "Tolvaris", MB_OK | MB_ICONEXCLAMATION);
    OpenListenSocket();

    ModuleIcon = LoadIconA(ModuleInstance, MAKEINTRESOURCEA(IDI_TOLVARIS));
    RegisterWindowClass(BUDDY_LIST_CLASS, BuddyListProc);
    RegisterWindowClass(IM_CLASS, ImWindowProc);
    RegisterOnlineNoticeClass();
    OpenAddBuddy = OpenAddBuddyDialog;
    PlayerIgnoredChanged = ShowIgnoredPlayer;
    OnUnreadChanged = ShowUnreadMark;
    ContextMenu = LoadMenuA(ModuleInstance, MAKEINTRESOURCEA(IDM_CONTEXT));

    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);

    HDC dc = GetDC(HostWindow());
    LoadControlFont(dc);
    ReleaseDC(HostWindow(), dc);
    LoadBuddyListResources();

    const int bitmapIds[BUTTON_BITMAP_COUNT] = {IDB_ADD_BUDDY, IDB_SEND_FILE, IDB_VIEW_LOG, IDB_JOIN_SUMMON};
    for (int i = 0; i < BUTTON_BITMAP_COUNT; ++i)
        ButtonBitmaps[i] = LoadBitmapA(ModuleInstance, MAKEINTRESOURCEA(bitmapIds[i]));

    RewindPolling();
    DataFileLoad loaded = LoadDataFile();
    // Half a list must never be saved over the file: the module stops as after any failure.
    if (loaded.Outcome == DATA_FILE_OUT_OF_MEMORY) {
        StopAfterFailure();
        return;
    }
    ReportDataFileLoad(loaded);
    ReportKeepFileLoad(LoadKeepFile());
    ModuleStarting = false;
    // An event taken during start-up may have stopped the module already.
    if (Failed)
        return;
    ModuleReady = true;

    // The host switches the module on by calling Activate; the module does not set Activated itself.
    if (Settings.AutoActivate)
        Services.ActivateModule(ModuleInstance, 1);
}

extern "C" void HOSTCALL OnLoad(void)
{
    HostReady = FindHost();
    if (!HostReady) {
        MessageBoxA(nullptr, NO_SUPPORT_LIBRARY, "Tolvaris", MB_OK | MB_ICONERROR);
        return;
    }
    try {
        StartModule();
    } catch (...) {
        StopAfterFailure();
    }
}

static void SwitchModule(uint8_t on)
{
    if (on) {
        Activated = 1;
        PollStep();
    } else {
        Activated = 0;
        StopPolling();
        SaveDataFile();
    }
}

extern "C" void HOSTCALL Activate(uint8_t on)
{
    if (!ModuleReady)
        return;
    try {
        SwitchModule(on);
    } catch (...) {
        StopAfterFailure();
    }
}

static void ToggleBuddyList()
{
    if (!BuddyListWindow || !IsWindow(BuddyListWindow)) {
        CreateBuddyList();
    } else if (IsIconic(BuddyListWindow)) {
        ShowWindow(BuddyListWindow, SW_RESTORE);
        SetForegroundWindow(BuddyListWindow);
    } else {
        DestroyBuddyList();
    }
}

extern "C" void HOSTCALL Beckon(void)
{
    if (!ModuleReady)
        return;
    try {
        ToggleBuddyList();
    } catch (...) {
        StopAfterFailure();
    }
}

// Destroying a window releases its record from the list; a record whose window is already gone is released
// directly, so that the loop always ends.
template <typename T> static void CloseWindowsOf(LinkedList<T> &list)
{
    while (list.Count > 0) {
        T *item = list.Head->Item;
        if (item->Window && IsWindow(item->Window))
            DestroyWindow(item->Window);
        if (list.Count > 0 && list.Head->Item == item)
            list.Remove(item);
    }
}

// What the frame itself made at load.
static void ReleaseFrameResources()
{
    // Timers on the host window must not reach a module that is about to be unloaded.
    KillTimer(HostWindow(), POLL_TIMER);
    KillTimer(HostWindow(), RETRY_TIMER);
    if (ContextMenu)
        DestroyMenu(ContextMenu);
    if (ModuleIcon)
        DestroyIcon(ModuleIcon);
    if (Accelerators)
        DestroyAcceleratorTable(Accelerators);
    ContextMenu = nullptr;
    ModuleIcon = nullptr;
    Accelerators = nullptr;

    CloseListenSocket();
    if (SocketsStarted)
        WSACleanup();
    SocketsStarted = false;

    free(OwnName);
    OwnName = nullptr;
    for (HBITMAP &bitmap : ButtonBitmaps) {
        if (bitmap)
            DeleteObject(bitmap);
        bitmap = nullptr;
    }
}

static void StopModule()
{
    // After a failure the model may be half made: the file on disk is better than what it would save.
    if (!Failed) {
        SaveDataFileAtShutdown();
        RecordUnfinishedTransfers();
        SaveKeepFileAtShutdown();
    }
    CancelScheduledSave();
    StopKeptWhispers();
    ReleaseKeeping();

    CloseWindowsOf(ImSessions);
    ReleaseTransfers();
    CloseTransferRequest();
    CloseTransferHistory();
    ReleaseOnlineAlerts();
    ReleaseBuddyList();
    ReleaseControlFont();
    ReleaseFrameResources();
    ForgetSocketNotices();
    ReleaseModel();
    ForgetUnreadWhispers();

    // Classes registered by a library outlive it: without this a host could not load the module again.
    UnregisterClassA(BUDDY_LIST_CLASS, ModuleInstance);
    UnregisterClassA(IM_CLASS, ModuleInstance);
}

extern "C" void HOSTCALL Shutdown(void)
{
    if (!HostReady)
        return;
    ModuleReady = false;
    try {
        StopModule();
    } catch (...) {
        StopAfterFailure();
    }
    HostReady = false;
}
