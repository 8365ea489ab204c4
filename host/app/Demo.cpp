// The host program's demonstration: a short scripted session, driven by a thread timer, for headless screenshots.
#include <windows.h>

#include <functional>
#include <vector>

#include "host/app/HostApp.h"

static const UINT DEMO_STEP_MS = 700;

static std::string ProgramFolder()
{
    char path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, length);
    size_t slash = folder.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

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
    modulePath = target + "Tolvaris.dll";
    return true;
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
        [] { DoCommand(CMD_OPEN_IM, "Mira"); },
        [] { DoEvent(HM_WHISPER_RECEIVED, "Mira", "Hi! Are you coming to the match tonight? :)"); },
        [] { DoEvent(HM_WHISPER_SENT, "Mira", "Sure, see you there :D"); },
        [] { DoChatInput("@who"); },
        [] { ShowLine("* Demonstration finished"); },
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
