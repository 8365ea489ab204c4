// The stand-in proxy's core: window, support library, module lifecycle, the five services and the host events.
#include "host/core/HostCore.h"

#include <string.h>

#include <algorithm>

// Plays the host for one module DLL: it owns a window, calls the module's exports and answers the
// module's service calls. Window messages run from HostWindowProc through OnMessage to Pump, the
// same entrance that RaiseRecord and ChatInput use for host events. Calls the other way enter at
// the static Service functions, find the object through CurrentHost and land in its Handle
// methods, where sends, prints and activation requests are recorded before they are acted on.
// Start comes before LoadModule, so that services called from OnLoad find a host. Everything
// depends on the thread pumping its messages.
static const char HOST_WINDOW_CLASS[] = "ParlaxaHostWindow";
static const char HOST_WINDOW_TITLE[] = "Parlaxa";

typedef void(HOSTCALL *AttachHostCoreFn)(const HostInfo *info, const HostServices *services);

// The service functions get no context argument, so this pointer is their way to an object. While
// it is null they do nothing, and the version service answers 0.
static HostCore *CurrentHost;

std::string EventResult::Name() const
{
    // The length is bounded by the field, because the module may have overwritten the terminator;
    // a field filled to its last byte comes back whole.
    return std::string(Record.Name, strnlen(Record.Name, sizeof Record.Name));
}

std::string EventResult::Text() const
{
    return std::string(Record.Text, strnlen(Record.Text, sizeof Record.Text));
}

static void HOSTCALL ServiceActivateModule(HINSTANCE module, uint32_t on)
{
    if (HostCore *host = HostCore::Current())
        host->HandleActivateModule(module, on);
}

static void HOSTCALL ServiceGetModuleFolder(HINSTANCE module, char *folder)
{
    if (HostCore *host = HostCore::Current())
        host->HandleGetModuleFolder(module, folder);
}

static void HOSTCALL ServiceSendToServer(uint32_t connection, const char *bytes, uint32_t count, uint32_t reserved)
{
    if (HostCore *host = HostCore::Current())
        host->HandleSendToServer(connection, bytes, count, reserved);
}

static void HOSTCALL ServicePrintToClient(const char *text)
{
    if (HostCore *host = HostCore::Current())
        host->HandlePrintToClient(text);
}

static uint32_t HOSTCALL ServiceGetHostVersion(void)
{
    HostCore *host = HostCore::Current();
    return host ? host->HostVersion : 0;
}

// The folder of the running program, ending in a backslash: wide, as it is, for loading what lies beside it.
std::wstring ProgramFolderW()
{
    wchar_t path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length < MAX_PATH ? length : 0);
    size_t slash = folder.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
}

// The folder of the running program, ending in a backslash.
std::string ProgramFolder()
{
    char path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, length);
    size_t slash = folder.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

HostCore::HostCore()
{
    memset(&Info, 0, sizeof Info);
    memset(&Services, 0, sizeof Services);
}

HostCore::~HostCore()
{
    // The module goes first, while the window, the services and CurrentHost still work, because
    // its Shutdown may use them.
    UnloadModule();
    if (SupportLibrary) {
        auto attach = reinterpret_cast<AttachHostCoreFn>(GetProcAddress(SupportLibrary, "AttachHostCore"));
        // Info and Services are members of this object, so the support library is handed null
        // pointers before they disappear. If another host has started since, its records are the
        // attached ones and stay untouched.
        if (attach && CurrentHost == this)
            attach(nullptr, nullptr);
        FreeLibrary(SupportLibrary);
    }
    if (HostWindow) {
        // Clearing the pointer first sends the messages that DestroyWindow raises to the default
        // procedure instead of to an object that is being destroyed.
        SetWindowLongPtrA(HostWindow, GWLP_USERDATA, 0);
        DestroyWindow(HostWindow);
    }
    if (ClassRegistered)
        UnregisterClassA(HOST_WINDOW_CLASS, GetModuleHandleA(nullptr));
    if (CurrentHost == this)
        CurrentHost = nullptr;
}

HostCore *HostCore::Current()
{
    return CurrentHost;
}

bool HostCore::Fail(const std::string &why)
{
    // GetLastError describes the latest failed call on this thread, so Fail belongs directly after
    // that call, before other API calls can replace the code.
    Error = why + " (error " + std::to_string(GetLastError()) + ")";
    return false;
}

bool HostCore::Start(bool visible)
{
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = HostWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = HOST_WINDOW_CLASS;
    if (RegisterClassExA(&windowClass))
        ClassRegistered = true;
    else if (GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return Fail("RegisterClassEx failed");

    HostWindow = CreateWindowExA(0, HOST_WINDOW_CLASS, HOST_WINDOW_TITLE, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                 CW_USEDEFAULT, CW_USEDEFAULT, 640, 520, nullptr, nullptr, instance, this);
    if (!HostWindow)
        return Fail("CreateWindowEx failed for the host window (is there a display?)");
    if (visible)
        ShowWindow(HostWindow, SW_SHOWNORMAL);

    // By its wide path: a folder named outside the ANSI code page has no ANSI path that reaches it.
    std::wstring supportPath = ProgramFolderW() + L"" HOST_SUPPORT_LIBRARY;
    SupportLibrary = LoadLibraryW(supportPath.c_str());
    if (!SupportLibrary)
        return Fail("cannot load " + ProgramFolder() + HOST_SUPPORT_LIBRARY);
    auto attach = reinterpret_cast<AttachHostCoreFn>(GetProcAddress(SupportLibrary, "AttachHostCore"));
    if (!attach)
        return Fail(std::string(HOST_SUPPORT_LIBRARY) + " has no AttachHostCore");

    Info.HostWindow = HostWindow;
    Services.ActivateModule = ServiceActivateModule;
    Services.GetModuleFolder = ServiceGetModuleFolder;
    Services.SendToServer = ServiceSendToServer;
    Services.PrintToClient = ServicePrintToClient;
    Services.GetHostVersion = ServiceGetHostVersion;
    CurrentHost = this;
    attach(&Info, &Services);
    return true;
}

bool HostCore::LoadModule(const std::string &path, const std::function<void(HMODULE)> &beforeOnLoad)
{
    wchar_t wide[MAX_PATH * 4] = {};
    if (!MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH * 4))
        return Fail("cannot load " + path);
    return LoadModule(std::wstring(wide), beforeOnLoad);
}

bool HostCore::LoadModule(const std::wstring &widePath, const std::function<void(HMODULE)> &beforeOnLoad)
{
    char ansi[MAX_PATH * 4] = {};
    WideCharToMultiByte(CP_ACP, 0, widePath.c_str(), -1, ansi, sizeof ansi, nullptr, nullptr);
    std::string path = ansi;
    if (ModuleHandle) {
        Error = "a module is already loaded";
        return false;
    }
    HMODULE module = LoadLibraryW(widePath.c_str());
    if (!module)
        return Fail("cannot load " + path);
    OnLoadExport = reinterpret_cast<OnLoadFn>(GetProcAddress(module, "OnLoad"));
    BeckonExport = reinterpret_cast<BeckonFn>(GetProcAddress(module, "Beckon"));
    ActivateExport = reinterpret_cast<ActivateFn>(GetProcAddress(module, "Activate"));
    MessagePumpExport = reinterpret_cast<MessagePumpFn>(GetProcAddress(module, "MessagePump"));
    ShutdownExport = reinterpret_cast<ShutdownFn>(GetProcAddress(module, "Shutdown"));
    if (!OnLoadExport || !BeckonExport || !ActivateExport || !MessagePumpExport || !ShutdownExport) {
        OnLoadExport = nullptr;
        BeckonExport = nullptr;
        ActivateExport = nullptr;
        MessagePumpExport = nullptr;
        ShutdownExport = nullptr;
        FreeLibrary(module);
        Error = path + " lacks one of OnLoad, Beckon, Activate, MessagePump, Shutdown";
        return false;
    }
    ModuleHandle = module;
    if (beforeOnLoad)
        beforeOnLoad(module);
    OnLoadExport();
    return true;
}

// The export pointers stay valid while Shutdown runs, so messages the module causes or pumps there
// still reach it. They are cleared after afterShutdown, which also sees the library still mapped.
void HostCore::UnloadModule(const std::function<void(HMODULE)> &afterShutdown)
{
    if (!ModuleHandle)
        return;
    ShutdownFn shutdown = ShutdownExport;
    shutdown();
    if (afterShutdown)
        afterShutdown(ModuleHandle);
    // Nothing reaches the module after Shutdown, not even messages that are still queued for the host window.
    OnLoadExport = nullptr;
    BeckonExport = nullptr;
    ActivateExport = nullptr;
    MessagePumpExport = nullptr;
    ShutdownExport = nullptr;
    HMODULE module = ModuleHandle;
    // Cleared before FreeLibrary, so code that runs while the library detaches finds no module
    // loaded.
    ModuleHandle = nullptr;
    FreeLibrary(module);
}

void HostCore::Beckon()
{
    if (BeckonExport)
        BeckonExport();
}

void HostCore::Activate(bool on)
{
    if (ActivateExport)
        ActivateExport(on ? 1 : 0);
}

// The hide byte is passed by address, so the module can change it, and the callers that report it
// read it back after the call.
uint32_t HostCore::Pump(uint32_t message, uint32_t wParam, uint32_t lParam, uint8_t *hide)
{
    if (!MessagePumpExport)
        return 0;
    return MessagePumpExport(message, wParam, lParam, 0, hide);
}

EventResult HostCore::RaiseEvent(uint32_t event, const std::string &name, const std::string &text, uint8_t hide)
{
    HostEventRecord record;
    memset(&record, 0, sizeof record);
    // Copying at most one byte less than the field keeps the last zero from memset as terminator.
    // Longer names are cut without notice.
    memcpy(record.Name, name.data(), std::min(name.size(), sizeof record.Name - 1));
    memcpy(record.Text, text.data(), std::min(text.size(), sizeof record.Text - 1));
    return RaiseRecord(event, record, hide);
}

EventResult HostCore::RaiseRecord(uint32_t event, const HostEventRecord &record, uint8_t hide)
{
    // The record lives in this call's frame: a handler that runs a modal loop may see further events raised,
    // each with a record of its own.
    EventResult result;
    result.Record = record;
    result.Hide = hide;
    // The module gets the address of the copy inside result, so its changes to the record and the
    // hide byte are what the caller receives. The address travels in a 32-bit argument, which
    // presumes 32-bit pointers.
    Pump(event, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&result.Record)), 0, &result.Hide);
    return result;
}

EventResult HostCore::RaiseOnlineReply(const std::string &name, bool online, uint8_t hide)
{
    HostEventRecord record;
    memset(&record, 0, sizeof record);
    memcpy(record.Name, name.data(), std::min(name.size(), sizeof record.Name - 1));
    // The status is a byte value, not a digit: online gives a Text of length one holding the value
    // 1, offline gives an empty Text.
    record.Text[0] = online ? 1 : 0;
    return RaiseRecord(HM_ONLINE_REPLY, record, hide);
}

ChatInputResult HostCore::ChatInput(const std::string &line, uint8_t hide)
{
    std::vector<char> buffer(CHAT_INPUT_SIZE, 0);
    // At most 2047 of the 2048 bytes are filled, so a line of 3000 characters is cut to 2047 and
    // still ends in a zero. The module may lengthen the line in place up to the buffer's size.
    memcpy(buffer.data(), line.data(), std::min(line.size(), CHAT_INPUT_SIZE - 1));
    ChatInputResult result;
    result.Hide = hide;
    Pump(HM_CHAT_INPUT, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer.data())), 0, &result.Hide);
    result.Line.assign(buffer.data(), strnlen(buffer.data(), CHAT_INPUT_SIZE));
    return result;
}

void HostCore::SetServerConnection(uint32_t connection)
{
    uint8_t hide = 0;
    Pump(HM_SERVER_CONNECTION, connection, 0, &hide);
}

void HostCore::Connect(uint32_t connection)
{
    SetServerConnection(connection);
    uint8_t hide = 0;
    Pump(HM_CONNECTED, 0, 0, &hide);
}

void HostCore::Disconnect()
{
    uint8_t hide = 0;
    Pump(HM_DISCONNECTED, 0, 0, &hide);
}

void HostCore::OwnName(const std::string &name)
{
    RaiseEvent(HM_OWN_NAME, name);
}

void HostCore::Command(uint32_t code, const std::string &name)
{
    std::string copy = name;
    // SendMessage returns after the window procedure has finished, so the copy outlives the call.
    // The message takes the ordinary route through OnMessage, where the name's address is not a
    // child window and the command is therefore forwarded.
    SendMessageA(HostWindow, WM_COMMAND, code, reinterpret_cast<LPARAM>(copy.c_str()));
}

void HostCore::ClearRecords()
{
    Sent.clear();
    Printed.clear();
    ActivateRequests.clear();
}

// The second argument is ignored. A request naming the loaded module calls its Activate export
// before the service returns, so the module is re-entered from within its own call; other handles
// are just recorded.
void HostCore::HandleActivateModule(HINSTANCE module, uint32_t)
{
    ActivateRequests.push_back(module);
    if (module == ModuleHandle)
        Activate(true);
}

void HostCore::HandleGetModuleFolder(HINSTANCE module, char *folder)
{
    if (!folder)
        return;
    char path[HOST_FOLDER_SIZE] = {};
    DWORD length = GetModuleFileNameA(module, path, sizeof path);
    // A return value equal to the buffer size means the path was cut. It is treated as no path,
    // and the caller gets an empty string rather than a wrong folder.
    if (length >= sizeof path)
        length = 0;
    std::string folderPath(path, length);
    size_t slash = folderPath.find_last_of('\\');
    folderPath = slash == std::string::npos ? std::string() : folderPath.substr(0, slash + 1);
    memcpy(folder, folderPath.c_str(), folderPath.size() + 1);
}

void HostCore::HandleSendToServer(uint32_t connection, const char *bytes, uint32_t count, uint32_t reserved)
{
    SentBytes sent;
    sent.Connection = connection;
    // Built from pointer and count, so zero bytes inside the data survive. A null pointer gives
    // empty Bytes, while Count still shows what the module passed.
    sent.Bytes = bytes && count ? std::string(bytes, count) : std::string();
    sent.Count = count;
    sent.Reserved = reserved;
    Sent.push_back(sent);
    // The callback gets the local copy, not the element in Sent, so it may clear the records or
    // cause further sends without losing its argument.
    if (OnSend)
        OnSend(sent);
}

void HostCore::HandlePrintToClient(const char *text)
{
    std::string printed = text ? text : "";
    Printed.push_back(printed);
    if (OnPrint)
        OnPrint(printed);
}

static bool IsDialogWindow(HWND window)
{
    char className[16] = {};
    // #32770 is the system's class for dialog boxes. A class name too long for the buffer is cut
    // to 15 characters and cannot match by accident.
    return window && GetClassNameA(window, className, sizeof className) && strcmp(className, "#32770") == 0;
}

void HostCore::DispatchOne(MSG &message)
{
    HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    // When IsDialogMessage returns true it has already processed the message, and dispatching it
    // again would handle it twice.
    if (IsDialogWindow(root) && IsDialogMessageA(root, &message))
        return;
    HWND active = GetActiveWindow();
    // Covers a message whose window lies outside the active dialog; the inequality avoids offering
    // it twice to the same dialog.
    if (active != root && IsDialogWindow(active) && IsDialogMessageA(active, &message))
        return;
    TranslateMessage(&message);
    DispatchMessageA(&message);
}

bool HostCore::PumpPending()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        // PM_REMOVE has taken WM_QUIT out of the queue and it is not posted again, so the caller
        // must act on false.
        if (message.message == WM_QUIT)
            return false;
        DispatchOne(message);
    }
    return true;
}

int HostCore::RunMessageLoop()
{
    MSG message;
    // The comparison with zero ends the loop on WM_QUIT and also on the -1 that GetMessage returns
    // for an error.
    while (GetMessageA(&message, nullptr, 0, 0) > 0)
        DispatchOne(message);
    return static_cast<int>(message.wParam);
}

LRESULT CALLBACK HostCore::HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto create = reinterpret_cast<CREATESTRUCTA *>(lParam);
        // WM_NCCREATE brings the this pointer given to CreateWindowEx. Messages that arrive
        // earlier find no pointer and take the default path below.
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto host = reinterpret_cast<HostCore *>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!host)
        return DefWindowProcA(window, message, wParam, lParam);
    return host->OnMessage(window, message, wParam, lParam);
}

LRESULT HostCore::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The module's share of the host window's messages: its timers, its socket notifications and the module
    // commands. Notifications from the host's own controls are the host's business.
    bool forward = message == WM_TIMER || message == SOCKET_NOTIFY ||
                   (message == WM_COMMAND && !(lParam && IsChild(window, reinterpret_cast<HWND>(lParam))));
    // The module sees the message before WindowHook, and the hook cannot keep it from the module.
    // A command with a zero lParam, as from a menu, is forwarded too.
    if (forward) {
        uint8_t hide = 0;
        Pump(message, static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam), &hide);
    }
    LRESULT result = 0;
    if (WindowHook && WindowHook(window, message, wParam, lParam, &result))
        return result;
    if (message == WM_TIMER || message == SOCKET_NOTIFY)
        return 0;
    return DefWindowProcA(window, message, wParam, lParam);
}
