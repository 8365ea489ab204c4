// The test harness: a stand-in host around a fresh copy of Tolvaris.dll in a folder of its own, with virtual
// time and fakes at the module's boundaries. See tests/harness/README.md.
//
// Time, for module authors: the harness controls time only through these imports of the module, so the module
// must read and wait through them and nothing else:
//   - timers: SetTimer / KillTimer (user32), on a window or as thread timers;
//   - elapsed milliseconds: GetTickCount (kernel32), GetTickCount64 if imported;
//   - calendar seconds: time() (msvcrt's time, or _time32/_time64 where the headers map it so);
//   - local date and time fields: GetLocalTime (kernel32), or localtime()/_localtime64 on a value from time();
//     GetSystemTime, GetSystemTimeAsFileTime, gmtime and mktime variants follow the same virtual clock.
// Local time and UTC are the same virtual clock. QueryPerformanceCounter, GetProcAddress'd functions and time
// read in other ways are NOT virtual.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/HostApi.h"
#include "harness/Boundaries.h"
#include "harness/RealDialogs.h"
#include "harness/TreeMouse.h"
#include "harness/VirtualClock.h"
#include "harness/Windows.h"
#include "host/core/HostCore.h"

namespace harness {

// A new folder under %TEMP%, ending in a backslash (empty when none could be made), and its removal with all
// it holds.
std::string NewTempFolder();
void DeleteTree(const std::string &folder);

// The connection value Connect() hands the module unless told otherwise.
const uint32_t TEST_CONNECTION = 0x5EC0DE01;

// One host, one module folder, one module at a time. Construction creates the folder (with Tolvaris.dll and
// onoff.bmp copied from beside the test program) and the host window; Load() brings the module in. Destruction
// unloads the module and deletes the folder.
class TestHost {
public:
    TestHost();
    ~TestHost();
    TestHost(const TestHost &) = delete;
    TestHost &operator=(const TestHost &) = delete;

    // The module's folder, ending in a backslash, and files in it. Put fixtures here before Load().
    const std::string &Folder() const { return ModuleFolder; }
    std::string PathOf(const std::string &file) const { return ModuleFolder + file; }
    void PutFile(const std::string &file, const std::string &bytes);
    bool HasFile(const std::string &file) const;
    std::string ReadFile(const std::string &file) const;
    void RemoveFile(const std::string &file);

    // Moves the module into a new folder of this name inside Folder() (a copy of Tolvaris.dll and onoff.bmp),
    // made and loaded by wide paths, so that a name outside the ANSI code page can be tried; Folder() and PathOf()
    // stay where they were. The new folder's wide path, ending in a backslash; empty when it could not be made.
    std::wstring UseModuleFolderNamed(const std::wstring &name);

    // Settings that take effect at the next Load().
    void SetHostVersion(uint32_t version) { Core.HostVersion = version; }
    // Real message boxes come up instead of the fakes (answer them with MessageBoxAnswerer).
    void UseRealMessageBoxes(bool real = true) { RealMessageBoxes = real; }
    // Runs at each Load() once the harness has patched the module's imports, before OnLoad: a test's own
    // patches of what the module finds in the process.
    std::function<void(HMODULE)> BeforeOnLoad;
    // Runs at each Unload() once Shutdown has returned, before the library is freed: a test's look at what the
    // module left (its timers are still known then).
    std::function<void(HMODULE)> AfterShutdown;

    // Loads the module from Folder(), patches its imports, calls OnLoad. False (and a test failure) when it
    // cannot be loaded.
    bool Load();
    // Shutdown, FreeLibrary; timers the module left are forgotten. Safe to call when not loaded.
    void Unload();
    // Unload then Load from the same folder (the data file and logs stay): a restart of the module.
    bool Reload();
    bool Loaded() const { return Core.ModuleLoaded(); }
    HMODULE Module() const { return Core.Module(); }
    HWND HostWindow() const { return Core.Window(); }
    HostCore &Host() { return Core; }
    // The module's imports that the harness rewrote at the last Load ("user32.dll!SetTimer", ...).
    const std::vector<std::string> &PatchedImports() const { return Patched; }

    // The exports and host events.
    void Beckon() { Core.Beckon(); }
    void Activate(bool on = true) { Core.Activate(on); }
    void Connect(uint32_t connection = TEST_CONNECTION) { Core.Connect(connection); }
    void Disconnect() { Core.Disconnect(); }
    void OwnName(const std::string &name) { Core.OwnName(name); }
    EventResult Raise(uint32_t event, const std::string &name, const std::string &text = "", uint8_t hide = 0)
    {
        return Core.RaiseEvent(event, name, text, hide);
    }
    EventResult RaiseRecord(uint32_t event, const HostEventRecord &record, uint8_t hide = 0)
    {
        return Core.RaiseRecord(event, record, hide);
    }
    EventResult OnlineReply(const std::string &name, bool online, uint8_t hide = 0)
    {
        return Core.RaiseOnlineReply(name, online, hide);
    }
    ChatInputResult ChatInput(const std::string &line, uint8_t hide = 0) { return Core.ChatInput(line, hide); }
    // CMD_OPEN_IM, CMD_ADD_BUDDY, CMD_SEND_FILE: WM_COMMAND to the host window, through its window procedure.
    void Command(uint32_t code, const std::string &name) { Core.Command(code, name); }
    // MessagePump called directly; hide may be null to pass a fresh 0 byte.
    uint32_t Pump(uint32_t message, uint32_t wParam, uint32_t lParam, uint8_t *hide = nullptr);

    // What the module did through the host.
    const std::vector<SentBytes> &Sent() const { return Core.Sent; }
    std::vector<std::string> SentTexts() const; // just the bytes of each SendToServer call
    const std::vector<std::string> &Printed() const { return Core.Printed; }
    size_t ActivateRequests() const { return Core.ActivateRequests.size(); }

    // The boundaries: records and queued answers (see Boundaries.h).
    Boundaries &Fakes() { return Boundary; }
    const std::vector<MessageBoxCall> &MessageBoxes() const { return Boundary.MessageBoxes; }
    void AnswerMessageBox(int buttonId) { Boundary.AnswerMessageBox(buttonId); }
    const std::vector<FileDialogCall> &FileDialogs() const { return Boundary.FileDialogs; }
    const std::vector<FolderBrowseCall> &FolderBrowses() const { return Boundary.FolderBrowses; }
    const std::vector<ShellCall> &ShellCalls() const { return Boundary.ShellCalls; }
    const std::vector<FlashCall> &Flashes() const { return Boundary.Flashes; }
    const std::vector<UINT> &Beeps() const { return Boundary.Beeps; }

    // Forgets every record: sent bytes, printed texts, activations, boundary calls, timer calls.
    void ClearRecords();

    // Virtual time (see VirtualClock.h). Advance delivers due timers and handles queued messages in between.
    VirtualClock &Clock() { return Time; }
    void Advance(uint64_t ms) { Time.Advance(ms); }
    void SetLocalTime(int year, int month, int day, int hour, int minute, int second, int millisecond = 0)
    {
        Time.SetLocalTime(year, month, day, hour, minute, second, millisecond);
    }
    // The module's timer on the host window with this id, or null.
    const VirtualTimer *HostTimer(UINT_PTR id) const { return Time.Find(Core.Window(), id); }

    // Real time, for real windows and sockets: handles what is queued; or keeps handling messages until condition
    // holds or timeoutMs of real time have passed (true when it held).
    void PumpMessages();
    bool PumpUntil(const std::function<bool()> &condition, DWORD timeoutMs = 5000);
    void PumpFor(DWORD ms);

private:
    HostCore Core;
    VirtualClock Time;
    Boundaries Boundary;
    std::string ModuleFolder;
    std::wstring WideModuleFolder; // set by UseModuleFolderNamed
    std::vector<std::string> Patched;
    bool RealMessageBoxes = false;
};

// Fixtures. ModuleTest leaves the module unloaded, so that a test can put files into host.Folder() or set the
// host version first; LoadedModuleTest has it loaded (and asserts that it did).
class ModuleTest : public ::testing::Test {
protected:
    TestHost host;
};

class LoadedModuleTest : public ModuleTest {
protected:
    void SetUp() override { ASSERT_TRUE(host.Load()); }
};

} // namespace harness
