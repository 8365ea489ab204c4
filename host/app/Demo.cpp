// The host program's scripted session for the playground: each of the two players' hosts plays its own side with
// real timers and the real game server, and leaves a marker file after each stage worth a picture.
#include <windows.h>
#include <commctrl.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

#include "host/app/HostApp.h"
#include "host/core/ModuleWindows.h"

namespace mw = modulewindows;

static const UINT DEMO_TICK_MS = 500;
// A stage that waits for the other player gives up after this long, says so, and the session goes on.
static const DWORD STAGE_PATIENCE_MS = 30000;
static const DWORD PICTURE_PAUSE_MS = 2500;

static const char OFFERED_FILE[] = "playground-notes.txt";
static const char RECEIVED_FILE[] = "received-notes.txt";

static std::string DemoFolder;
static bool RoleOne;
// Whether this side's file dialog came up: without a transfer there is nothing to wait for.
static bool FileDialogAnswered;

bool PrepareModuleFolder(const std::string &folder, std::string &modulePath)
{
    std::string target = folder;
    if (!target.empty() && target.back() != '\\' && target.back() != '/')
        target += '\\';
    CreateDirectoryA(target.c_str(), nullptr);
    // The program's own folder by its wide path: its ANSI form may name no folder at all.
    const std::wstring source = ProgramFolderW();
    wchar_t wideTarget[MAX_PATH * 4] = {};
    MultiByteToWideChar(CP_ACP, 0, target.c_str(), -1, wideTarget, MAX_PATH * 4);
    if (!CopyFileW((source + L"Tolvaris.dll").c_str(), (std::wstring(wideTarget) + L"Tolvaris.dll").c_str(), FALSE))
        return false;
    CopyFileW((source + L"onoff.bmp").c_str(), (std::wstring(wideTarget) + L"onoff.bmp").c_str(), FALSE);
    modulePath = target + "Tolvaris.dll";
    return true;
}

static void Mark(const std::string &stage)
{
    HANDLE file = CreateFileA((DemoFolder + stage + ".ready").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
}

static bool WasPrinted(const std::string &part)
{
    for (const std::string &text : Host.Printed)
        if (text.find(part) != std::string::npos)
            return true;
    return false;
}

static DWORD Self()
{
    return GetCurrentProcessId();
}

// An IM window's title starts with the correspondent's name as a person writes it.
static HWND ImWindowFor(const std::string &player)
{
    for (HWND im : mw::Find(Self(), "TL_IMClass", player))
        if (mw::Text(im).compare(0, player.size() + 3, player + " - ") == 0)
            return im;
    return nullptr;
}

static bool HistoryHas(const std::string &player, const std::string &part)
{
    HWND im = ImWindowFor(player);
    return im && mw::Text(mw::ImHistory(im)).find(part) != std::string::npos;
}

// A text in a dialog's title or in one of its labels.
static bool WindowTextShown(const char *text)
{
    for (HWND dialog : mw::Find(Self(), "#32770"))
        if (mw::Text(dialog) == text || mw::Child(dialog, "Static", text))
            return true;
    return false;
}

static void WriteOfferedFile()
{
    HANDLE file = CreateFileA((DemoFolder + OFFERED_FILE).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    std::string text;
    for (int line = 1; line <= 2000; ++line)
        text += "Line " + std::to_string(line) + " of the notes Player One sends to Player Two.\r\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

// Each player's windows are laid out once on the player's own desktop, so that the picture shows every one.
static std::set<HWND> Placed;
static void Arrange()
{
    const int desktopWidth = GetSystemMetrics(SM_CXSCREEN);
    const int desktopHeight = GetSystemMetrics(SM_CYSCREEN);
    auto place = [&](HWND window, int x, int y, int width, int height) {
        if (Placed.count(window) || !IsWindowVisible(window))
            return;
        Placed.insert(window);
        UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (width ? 0 : SWP_NOSIZE);
        SetWindowPos(window, nullptr, x, y, width, height, flags);
    };
    for (HWND window : mw::Find(Self(), "Tolvaris")) {
        if (!Placed.count(window)) {
            // Open groups show their buddies in the picture.
            HWND tree = mw::Child(window, WC_TREEVIEWA);
            for (HTREEITEM group = TreeView_GetRoot(tree); group; group = TreeView_GetNextSibling(tree, group))
                TreeView_Expand(tree, group, TVE_EXPAND);
        }
        place(window, 530, 0, 260, 470);
    }
    int cascade = 0;
    for (HWND window : mw::Find(Self(), "TL_IMClass")) {
        place(window, cascade, 480 + cascade, 520, 400 - cascade);
        cascade = cascade < 120 ? cascade + 30 : 0;
    }
    int y = 480;
    for (HWND window : mw::Find(Self(), "#32770")) {
        // A tall or wide dialog (the settings) stands on the desktop's bottom or right edge, over what was
        // photographed before.
        RECT r;
        GetWindowRect(window, &r);
        const int width = static_cast<int>(r.right - r.left);
        const int height = static_cast<int>(r.bottom - r.top);
        place(window, std::max(0, std::min(530, desktopWidth - width)),
              height > desktopHeight - y ? std::max(0, desktopHeight - height) : y, 0, 0);
        y += 40;
    }
}

// One stage of the session: it returns true when done, and is asked again at the next tick until then.
struct Stage {
    const char *What;
    std::function<bool()> Step;
    DWORD PatienceMs = STAGE_PATIENCE_MS;
};

static const std::vector<Stage> &StagesOne()
{
    static const std::vector<Stage> stages = {
        {"add Player Two", [] { DoCommand(CMD_ADD_BUDDY, "Player Two"); return true; }},
        {"open the buddy list", [] { Host.Beckon(); return true; }},
        {"see Player Two log on", [] { return WasPrinted("Player|Two is logged on."); }},
        {"picture of the buddy lists", [] { Mark("buddylists"); return true; }},
        {"open an IM window", [] { DoCommand(CMD_OPEN_IM, "Player|Two"); return ImWindowFor("Player Two") != nullptr; }},
        {"whisper", [] { return mw::TypeAndSend(ImWindowFor("Player Two"), "Hi Player Two! Fancy a match tonight? :)"); }},
        {"read the answer", [] { return HistoryHas("Player Two", "See you there"); }},
        {"picture of the conversation", [] { Mark("im"); return true; }},
        {"@who", [] { DoChatInput("@who"); return true; }},
        {"summon Player Two", [] { DoChatInput("summon Player|Two"); return true; }},
        {"offer a file", [] {
             WriteOfferedFile();
             // The module's open-file dialog runs its own loop; later stages run inside it and answer it.
             DoCommand(CMD_SEND_FILE, "Player|Two");
             return true;
         }},
        {"see it arrive", [] { return !FileDialogAnswered || WindowTextShown("Finished sending."); }},
        {"picture of the transfer", [] { Mark("transfer"); return true; }},
        {"open the settings", [] {
             HWND list = mw::FindOne(Self(), "Tolvaris");
             return list && mw::Click(mw::Child(list, "Button", "Settings"));
         }},
        {"picture of the settings", [] { Mark("settings"); return true; }},
        // Player Two leaves after its own stages, some of which may have waited their whole patience.
        {"see Player Two log off", [] { return WasPrinted("Player|Two has logged off."); }, 2 * STAGE_PATIENCE_MS},
        {"picture of the end", [] { Mark("finished"); return true; }},
    };
    return stages;
}

static const std::vector<Stage> &StagesTwo()
{
    static const std::vector<Stage> stages = {
        {"add Player One", [] { DoCommand(CMD_ADD_BUDDY, "Player One"); return true; }},
        {"open the buddy list", [] { Host.Beckon(); return true; }},
        {"see Player One log on", [] { return WasPrinted("Player|One is logged on."); }},
        {"picture of the buddy lists", [] { Mark("buddylists"); return true; }},
        {"read the whisper", [] { return HistoryHas("Player One", "Fancy a match"); }},
        {"answer", [] { return mw::TypeAndSend(ImWindowFor("Player One"), "Sure! See you there :D"); }},
        {"picture of the conversation", [] { Mark("im"); return true; }},
        {"accept the file", [] {
             HWND request = mw::FindOne(Self(), "#32770", "File Transfer Request");
             return request && mw::Click(GetDlgItem(request, IDYES));
         }},
        {"see it arrive", [] { return !FileDialogAnswered || WindowTextShown("Finished downloading."); }},
        {"picture of the transfer", [] { Mark("transfer"); return true; }},
        {"wait for the settings picture", [] {
             static DWORD since = GetTickCount();
             return GetTickCount() - since > 6000;
         }},
        {"log off", [] { DoDisconnect(); return true; }},
        {"picture of the end", [] { Mark("finished"); return true; }},
    };
    return stages;
}

static size_t NextStage;
static DWORD NotBefore;
static DWORD StageStarted;
static bool Busy;
static UINT_PTR DemoTimer;

// File dialogs the module opens are answered wherever the session stands.
static void AnswerFileDialogs()
{
    if (HWND open = mw::FindOne(Self(), "#32770", "Select file to send"))
        FileDialogAnswered = mw::AnswerFileDialog(open, DemoFolder + OFFERED_FILE) || FileDialogAnswered;
    if (HWND save = mw::FindOne(Self(), "#32770", "Save file as"))
        FileDialogAnswered = mw::AnswerFileDialog(save, DemoFolder + RECEIVED_FILE) || FileDialogAnswered;
}

static void CALLBACK DemoTick(HWND, UINT, UINT_PTR, DWORD)
{
    Arrange();
    AnswerFileDialogs();
    const std::vector<Stage> &stages = RoleOne ? StagesOne() : StagesTwo();
    // A stage may run a modal loop (a dialog of the module), inside which this timer fires again; only the
    // dialog answers above run then.
    if (Busy || NextStage >= stages.size() || static_cast<LONG>(GetTickCount() - NotBefore) < 0)
        return;
    Busy = true;
    const Stage &stage = stages[NextStage];
    size_t current = NextStage;
    bool done = stage.Step();
    if (current == NextStage) {
        if (!done && GetTickCount() - StageStarted > stage.PatienceMs) {
            ShowLine(std::string("* The demonstration gave up waiting to ") + stage.What);
            done = true;
        }
        if (done) {
            ++NextStage;
            StageStarted = GetTickCount();
            // After a picture's marker the windows hold still while the run command takes it.
            if (strncmp(stage.What, "picture", 7) == 0)
                NotBefore = StageStarted + PICTURE_PAUSE_MS;
        }
    }
    Busy = false;
    if (NextStage >= stages.size())
        ShowLine("* Demonstration finished");
}

void StartDemo(const std::string &role, const std::string &folder)
{
    DemoFolder = folder;
    if (!DemoFolder.empty() && DemoFolder.back() != '\\')
        DemoFolder += '\\';
    RoleOne = role != "two";
    DoConnect();
    NextStage = 0;
    StageStarted = GetTickCount();
    NotBefore = StageStarted;
    DemoTimer = SetTimer(nullptr, 0, DEMO_TICK_MS, DemoTick);
}
