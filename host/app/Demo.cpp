// The host program's demonstration: a short scripted session, driven by a thread timer, for headless screenshots.
#include <windows.h>

#include <functional>
#include <vector>

#include "host/app/HostApp.h"

static const UINT DEMO_STEP_MS = 700;

// Marker files in the demonstration folder tell a script taking screenshots how far the session has got.
static const char BUDDY_LIST_MARKER[] = "buddylist.ready";
static const char FINISHED_MARKER[] = "finished.ready";

static std::string DemoFolder;

bool PrepareDemoFolder(const std::string &folder, std::string &modulePath)
{
    std::string target = folder;
    if (!target.empty() && target.back() != '\\' && target.back() != '/')
        target += '\\';
    CreateDirectoryA(target.c_str(), nullptr);
    const std::string source = ProgramFolder();
    if (!CopyFileA((source + "Tolvaris.dll").c_str(), (target + "Tolvaris.dll").c_str(), FALSE))
        return false;
    CopyFileA((source + "onoff.bmp").c_str(), (target + "onoff.bmp").c_str(), FALSE);
    // Each demonstration starts from the module's first-run state.
    DeleteFileA((target + "data.oye").c_str());
    DeleteFileA((target + BUDDY_LIST_MARKER).c_str());
    DeleteFileA((target + FINISHED_MARKER).c_str());
    DemoFolder = target;
    modulePath = target + "Tolvaris.dll";
    return true;
}

static void Mark(const char *marker)
{
    HANDLE file = CreateFileA((DemoFolder + marker).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
}

static const std::vector<std::function<void()>> &DemoSteps()
{
    static const std::vector<std::function<void()>> steps = {
        [] { DoConnect(); },
        [] { DoOwnName("Demo Player"); },
        [] { DoCommand(CMD_ADD_BUDDY, "Mira"); },
        [] { DoCommand(CMD_ADD_BUDDY, "Tobin"); },
        [] { Host.Beckon(); },
        [] {
            Host.Activate(true);
            ShowLine("* Module switched on");
        },
        [] { DoOnlineReply("Mira", true); },
        [] { Mark(BUDDY_LIST_MARKER); },
        [] { DoCommand(CMD_OPEN_IM, "Mira"); },
        [] { DoEvent(HM_WHISPER_RECEIVED, "Mira", "Hi! Are you coming to the match tonight? :)"); },
        [] { DoEvent(HM_WHISPER_SENT, "Mira", "Sure, see you there :D"); },
        [] { DoChatInput("@who"); },
        [] {
            ShowLine("* Demonstration finished");
            Mark(FINISHED_MARKER);
        },
    };
    return steps;
}

static size_t NextStep;
static UINT_PTR DemoTimer;

static void CALLBACK DemoTick(HWND, UINT, UINT_PTR, DWORD)
{
    const auto &steps = DemoSteps();
    if (NextStep >= steps.size()) {
        KillTimer(nullptr, DemoTimer);
        return;
    }
    // A step may run a modal loop (a message box of the module), inside which this timer fires again.
    size_t step = NextStep++;
    steps[step]();
}

void StartDemo()
{
    NextStep = 0;
    DemoTimer = SetTimer(nullptr, 0, DEMO_STEP_MS, DemoTick);
}
