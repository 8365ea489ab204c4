// The stand-in proxy's core: its window, the support library, one loaded module, the services and host events.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "base/HostApi.h"

// One SendToServer call as the module made it: the bytes exactly as counted, nothing more.
struct SentBytes {
    uint32_t Connection;
    std::string Bytes;
    uint32_t Count;
    uint32_t Reserved;
};

// A host event's record as the module left it, and the hide byte after the call.
struct EventResult {
    HostEventRecord Record;
    uint8_t Hide;
    std::string Name() const;
    std::string Text() const;
};

// HM_CHAT_INPUT: the typed line as the module left it, and the hide byte after the call.
struct ChatInputResult {
    std::string Line;
    uint8_t Hide;
};

// The folder of the running program, ending in a backslash.
std::string ProgramFolder();
std::wstring ProgramFolderW();

// One host per process: the services the module calls are plain functions that reach the host started last.
class HostCore {
public:
    static const size_t CHAT_INPUT_SIZE = 2048;

    HostCore();
    ~HostCore();
    HostCore(const HostCore &) = delete;
    HostCore &operator=(const HostCore &) = delete;

    // Registers the window class, creates the host window, loads ParlaxaModule.dll from beside the program and
    // attaches this host's records to it. False (with LastError) when any of that fails.
    bool Start(bool visible = true);
    HWND Window() const { return HostWindow; }

    // Consulted for every message of the host window after the module's share has been forwarded; returning
    // true stops the default handling with *result.
    std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT *)> WindowHook;

    // Loads the module at path, resolves its five exports, runs beforeOnLoad (where a test patches imports)
    // and calls OnLoad. False, with nothing left loaded, when the library or an export is missing.
    bool LoadModule(const std::string &path, const std::function<void(HMODULE)> &beforeOnLoad = {});
    // The same by a wide path, which reaches a folder named outside the ANSI code page.
    bool LoadModule(const std::wstring &path, const std::function<void(HMODULE)> &beforeOnLoad = {});
    // Shutdown, then afterShutdown (where a test looks for windows left behind), then FreeLibrary. Does nothing
    // when no module is loaded.
    void UnloadModule(const std::function<void(HMODULE)> &afterShutdown = {});
    HMODULE Module() const { return ModuleHandle; }
    bool ModuleLoaded() const { return ModuleHandle != nullptr; }
    const std::string &LastError() const { return Error; }

    void Beckon();
    void Activate(bool on);
    // MessagePump as the host calls it; 0 without a module.
    uint32_t Pump(uint32_t message, uint32_t wParam, uint32_t lParam, uint8_t *hide);

    // A host event with a record: name and text are copied into a fresh record (cut to fit its fields).
    EventResult RaiseEvent(uint32_t event, const std::string &name, const std::string &text = "", uint8_t hide = 0);
    // The same with a record given byte for byte, for records the host fills oddly.
    EventResult RaiseRecord(uint32_t event, const HostEventRecord &record, uint8_t hide = 0);
    // HM_ONLINE_REPLY: the status is the first byte of Text.
    EventResult RaiseOnlineReply(const std::string &name, bool online, uint8_t hide = 0);
    // HM_CHAT_INPUT with the line in a host-owned buffer of CHAT_INPUT_SIZE bytes.
    ChatInputResult ChatInput(const std::string &line, uint8_t hide = 0);
    void SetServerConnection(uint32_t connection);
    // HM_SERVER_CONNECTION with the value, then HM_CONNECTED.
    void Connect(uint32_t connection);
    void Disconnect();
    void OwnName(const std::string &name);
    // A module command, sent to the host window as WM_COMMAND with lParam pointing to the name.
    void Command(uint32_t code, const std::string &name);

    // Services. HostVersion is what GetHostVersion answers.
    uint32_t HostVersion = 1300;
    std::function<void(const SentBytes &)> OnSend;   // the game connection
    std::function<void(const std::string &)> OnPrint; // the chat display
    std::vector<SentBytes> Sent;
    std::vector<std::string> Printed;
    std::vector<HINSTANCE> ActivateRequests;
    void ClearRecords();

    // The host's message loop, shared by the host program and the tests: modeless dialogs of the module get
    // their keyboard handling (Tab, Enter as the default button) before the message is dispatched.
    static void DispatchOne(MSG &message);
    // Handles every message already queued for this thread; true unless WM_QUIT was seen.
    static bool PumpPending();
    static int RunMessageLoop();

    // The host started last, for the service functions.
    static HostCore *Current();

    void HandleActivateModule(HINSTANCE module, uint32_t on);
    void HandleGetModuleFolder(HINSTANCE module, char *folder);
    void HandleSendToServer(uint32_t connection, const char *bytes, uint32_t count, uint32_t reserved);
    void HandlePrintToClient(const char *text);

private:
    static LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool Fail(const std::string &why);

    HWND HostWindow = nullptr;
    HMODULE SupportLibrary = nullptr;
    HMODULE ModuleHandle = nullptr;
    bool ClassRegistered = false;
    std::string Error;
    HostInfo Info;
    HostServices Services;

    OnLoadFn OnLoadExport = nullptr;
    BeckonFn BeckonExport = nullptr;
    ActivateFn ActivateExport = nullptr;
    MessagePumpFn MessagePumpExport = nullptr;
    ShutdownFn ShutdownExport = nullptr;
};
