// The test host: a module folder per test, loading with patched imports, clean unloading, bounded pumping.
#include "harness/Harness.h"

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "harness/ImportPatch.h"
#include "harness/SlotPorts.h"

namespace harness {

// Gives a test its own folder with a copy of the module, loads the module from there with its
// imports redirected, and takes both down again. The constructor fills the folder and starts the
// host window, Load patches and loads, the Pump methods drive messages, and Unload looks for
// leftover windows and drains the queue. Time and Boundary belong to the host object and the
// patched imports reach them, so one host lives at a time and the module has to go before they are
// released.
std::string NewTempFolder()
{
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    // The counter runs on across calls, so a process does not try a name twice: process 4120 gets
    // tolvaris-4120-0\, then tolvaris-4120-1\. A folder left by an earlier process with the same
    // id makes CreateDirectoryA fail, and the next number is tried.
    static unsigned counter;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        char name[64];
        snprintf(name, sizeof name, "tolvaris-%lu-%u\\", GetCurrentProcessId(), counter++);
        std::string folder = std::string(temp) + name;
        if (CreateDirectoryA(folder.c_str(), nullptr))
            return folder;
    }
    return std::string();
}

// By wide names: a test may leave a file or folder named outside the ANSI code page, or deeper than MAX_PATH
// (reached through the \\?\ form).
static void DeleteTreeW(const std::wstring &given)
{
    // The folder must end in a backslash, since names are appended to it directly. Above 200
    // characters it gets the prefix once; deeper calls inherit it in their path, and the test at
    // position 0 keeps it from being added again.
    std::wstring folder = given.size() > 200 && given.rfind(L"\\\\?\\", 0) != 0 ? L"\\\\?\\" + given : given;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            // Following "." would recurse without end, and ".." would climb out and delete the
            // parent's contents.
            if (name == L"." || name == L"..")
                continue;
            std::wstring path = folder + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                DeleteTreeW(path + L"\\");
            } else {
                // DeleteFileW refuses a read-only file, so the attributes are reset first.
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(search, &found));
        // An open search keeps the folder in use, so it is closed before the folder is removed.
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

void DeleteTree(const std::string &folder)
{
    wchar_t wide[MAX_PATH * 2] = {};
    // A path that does not fit converts to 0 and nothing is deleted, rather than a folder with a
    // cut-off name.
    if (MultiByteToWideChar(CP_ACP, 0, folder.c_str(), -1, wide, MAX_PATH * 2))
        DeleteTreeW(wide);
}

namespace {

TestHost *LiveHost;

// Windows that belong to the module (made with its instance or of its classes) and are still there after
// Shutdown; their procedures would vanish with the library.
std::vector<HWND> WindowsOfModule(HMODULE module)
{
    std::vector<HWND> left;
    for (HWND window : TopLevelWindows()) {
        auto instance = reinterpret_cast<HMODULE>(GetWindowLongPtrA(window, GWLP_HINSTANCE));
        auto classModule = reinterpret_cast<HMODULE>(GetClassLongPtrA(window, GCLP_HMODULE));
        if (instance == module || classModule == module)
            left.push_back(window);
    }
    return left;
}

} // namespace

// ADD_FAILURE does not stop the constructor, so a test goes on after a failed step. Without a
// folder it returns before Core.Start, and Load then checks for the host window itself.
TestHost::TestHost()
{
    if (LiveHost)
        ADD_FAILURE() << "two TestHost objects at once: the module's services reach only one host";
    LiveHost = this;
    // The test program's own sockets meet the module's ports in the slot's range too.
    static bool programPatched = false;
    // The program's own imports stay patched for the life of the process, so once is enough; the
    // module is patched at every Load.
    if (!programPatched) {
        PatchSlotPorts(GetModuleHandleA(nullptr));
        programPatched = true;
    }
    // Messages that a timer's handler posts are handled before the next timer is delivered.
    Time.AfterDelivery = [] { HostCore::PumpPending(); };

    ModuleFolder = NewTempFolder();
    if (ModuleFolder.empty()) {
        ADD_FAILURE() << "cannot create a module folder under %TEMP%";
        return;
    }
    const std::string source = ProgramFolder();
    if (!CopyFileA((source + "Tolvaris.dll").c_str(), PathOf("Tolvaris.dll").c_str(), FALSE))
        ADD_FAILURE() << "cannot copy Tolvaris.dll from " << source;
    if (!CopyFileA((source + "onoff.bmp").c_str(), PathOf("onoff.bmp").c_str(), FALSE))
        ADD_FAILURE() << "cannot copy onoff.bmp from " << source;
    if (!Core.Start(true))
        ADD_FAILURE() << Core.LastError();
}

TestHost::~TestHost()
{
    // The module goes first: while it shuts down it may still call the clock and the boundaries,
    // and Windows does not delete a DLL that is loaded.
    Unload();
    ReleaseClock(&Time);
    ReleaseBoundaries(&Boundary);
    if (!ModuleFolder.empty() && !getenv("TOLVARIS_KEEP_TEST_FOLDERS"))
        DeleteTree(ModuleFolder);
    // If a second host has taken the pointer over, the end of the first leaves it alone.
    if (LiveHost == this)
        LiveHost = nullptr;
}

void TestHost::PutFile(const std::string &file, const std::string &bytes)
{
    // A failed open leaves the stream in a failed state, so the one check after the write covers
    // both.
    std::ofstream out(PathOf(file), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        ADD_FAILURE() << "cannot write " << PathOf(file);
}

// Also true for a folder of that name.
bool TestHost::HasFile(const std::string &file) const
{
    return GetFileAttributesA(PathOf(file).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A missing file reads as an empty string, just like an empty one; HasFile tells them apart.
std::string TestHost::ReadFile(const std::string &file) const
{
    std::ifstream in(PathOf(file), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void TestHost::RemoveFile(const std::string &file)
{
    DeleteFileA(PathOf(file).c_str());
}

// The new folder lies inside ModuleFolder, so the destructor deletes it along with the rest. It
// takes effect at the next Load, and only if the folder and both copies were made.
std::wstring TestHost::UseModuleFolderNamed(const std::wstring &name)
{
    wchar_t parent[MAX_PATH * 2] = {};
    MultiByteToWideChar(CP_ACP, 0, ModuleFolder.c_str(), -1, parent, MAX_PATH * 2);
    std::wstring folder = std::wstring(parent) + name + L"\\";
    const std::wstring source = ProgramFolderW();
    if (!CreateDirectoryW(folder.c_str(), nullptr) ||
        !CopyFileW((source + L"Tolvaris.dll").c_str(), (folder + L"Tolvaris.dll").c_str(), FALSE) ||
        !CopyFileW((source + L"onoff.bmp").c_str(), (folder + L"onoff.bmp").c_str(), FALSE)) {
        ADD_FAILURE() << "cannot make the module folder " << name.size() << " characters long in " << ModuleFolder;
        return std::wstring();
    }
    WideModuleFolder = folder;
    return folder;
}

bool TestHost::Load()
{
    if (!Core.Window()) {
        ADD_FAILURE() << "no host window: " << Core.LastError();
        return false;
    }
    Time.Reset();
    // Emptied first, so that a load that fails before patching does not show the names of the
    // previous one.
    Patched.clear();
    auto patch = [this](HMODULE module) {
        Patched = PatchTimeImports(module, &Time);
        std::vector<std::string> boundaries = PatchBoundaryImports(module, &Boundary, !RealMessageBoxes);
        Patched.insert(Patched.end(), boundaries.begin(), boundaries.end());
        PatchSlotPorts(module);
        // The test's hook comes after the harness's patches, so it can replace any of them for
        // this load.
        if (BeforeOnLoad)
            BeforeOnLoad(module);
    };
    bool loaded = WideModuleFolder.empty() ? Core.LoadModule(PathOf("Tolvaris.dll"), patch)
                                           : Core.LoadModule(WideModuleFolder + L"Tolvaris.dll", patch);
    if (!loaded)
        ADD_FAILURE() << Core.LastError();
    return loaded;
}

void TestHost::Unload()
{
    Core.UnloadModule([this](HMODULE module) {
        // The test's hook runs before the leftover check, so windows it destroys are not reported.
        if (AfterShutdown)
            AfterShutdown(module);
        for (HWND window : WindowsOfModule(module)) {
            ADD_FAILURE() << "a window of the module is still there after Shutdown: class " << ClassName(window)
                          << ", title \"" << WindowText(window) << "\"";
            DestroyWindow(window);
        }
    });
    // A timer left in the queue could hold a TIMERPROC inside the library that has just gone.
    Time.Reset();
    // Whatever the module posted before it went (socket notices, timer messages) is handled now, while the
    // host window ignores it, rather than in the next test's module.
    HostCore::PumpPending();
}

// The folder is kept, so the module meets the files it wrote before; virtual time keeps its value
// too.
bool TestHost::Reload()
{
    Unload();
    return Load();
}

uint32_t TestHost::Pump(uint32_t message, uint32_t wParam, uint32_t lParam, uint8_t *hide)
{
    // Takes the hide flag when the caller does not want it.
    uint8_t fresh = 0;
    return Core.Pump(message, wParam, lParam, hide ? hide : &fresh);
}

std::vector<std::string> TestHost::SentTexts() const
{
    std::vector<std::string> texts;
    for (const SentBytes &sent : Core.Sent)
        texts.push_back(sent.Bytes);
    return texts;
}

void TestHost::ClearRecords()
{
    Core.ClearRecords();
    Boundary.ClearRecords();
    // Only the history of calls is cleared; timers that are set stay set.
    Time.ClearCalls();
}

void TestHost::PumpMessages()
{
    HostCore::PumpPending();
}

bool TestHost::PumpUntil(const std::function<bool()> &condition, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        // Pumping comes before the first test, so even a timeout of 0 handles what is queued and
        // tests the condition once.
        HostCore::PumpPending();
        if (condition && condition())
            return true;
        // Unsigned subtraction holds when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives 32
        // ms.
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs)
            return false;
        DWORD wait = timeoutMs - elapsed;
        // New input ends the wait early. The limit of 20 ms lets a condition that changes without
        // a message be seen too; with 5 ms left it waits only 5.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, wait < 20 ? wait : 20, QS_ALLINPUT);
    }
}

void TestHost::PumpFor(DWORD ms)
{
    // The empty condition is never met, so the pumping lasts the full time.
    PumpUntil({}, ms);
}

} // namespace harness
