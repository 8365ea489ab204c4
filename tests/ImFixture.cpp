// Shared by the IM window tests: a module with chosen options and a log folder, and an IM window's controls as
// the user finds them.
#include "ImFixture.h"

#include "BuddyListFixture.h"

namespace ims {

// Drives IM windows from outside, with Win32 messages to their controls and events and commands
// through the harness host. Start writes a data file, loads the module from it and clears the
// host's records; the other members of ImTest then make the host act and read back what the module
// sent or logged. Controls are looked up afresh on each call, so no handle outlives its window
// here. SessionId and Notice leave that outside view and call functions inside the loaded module,
// which is why they need a Start that succeeded.
std::vector<HWND> ImWindows()
{
    return harness::TopLevelWindows("TL_IMClass");
}

HWND ImWindow(const std::string &title)
{
    return harness::FindTopLevel("TL_IMClass", title.c_str());
}

ImControls ControlsOf(HWND window)
{
    ImControls controls;
    controls.Window = window;
    std::vector<HWND> edits = harness::Children(window, "Edit");
    // Both boxes are plain Edit controls, so only their order in the list tells them apart. With
    // any other count both stay null, rather than one being taken for the other.
    if (edits.size() == 2) {
        controls.History = edits[0];
        controls.Input = edits[1];
    }
    controls.Send = harness::FindChild(window, "Button", "Send");
    controls.AddBuddy = harness::FindChild(window, "Button", "Add Buddy");
    controls.SendFile = harness::FindChild(window, "Button", "Send File");
    controls.ViewLog = harness::FindChild(window, "Button", "View Log");
    controls.JoinSummon = harness::FindChild(window, "Button", "Join/Summon");
    for (HWND label : harness::Children(window, "Static")) {
        std::string text = harness::WindowText(label);
        // With position 0, rfind can match only at the start, so this is a prefix test and the
        // label is found whatever time follows.
        if (text.rfind("Last Sent: ", 0) == 0)
            controls.LastSent = label;
        else if (text.rfind("Last Received: ", 0) == 0)
            controls.LastReceived = label;
    }
    return controls;
}

std::string HistoryOf(HWND window)
{
    return harness::WindowText(ControlsOf(window).History);
}

void Type(HWND control, const std::string &text)
{
    // Unsigned, so that a byte such as 0xD3 reaches wParam as 0xD3 and is not sign-extended.
    for (unsigned char c : text)
        SendMessageA(control, WM_CHAR, c, 1);
}

void PressKey(HWND control, UINT key)
{
    SendMessageA(control, WM_KEYDOWN, key, 1);
    // Bits 30 and 31 say the key was down and is now released; with the repeat count of 1 that
    // makes 0xC0000001. Sent messages bypass TranslateMessage, so no WM_CHAR follows from either
    // half.
    SendMessageA(control, WM_KEYUP, key, 1 | (1u << 30) | (1u << 31));
}

void Click(HWND button)
{
    // Sent, not posted: Click returns only after the window has handled the notification,
    // including a menu or dialog it runs meanwhile.
    SendMessageA(button, BM_CLICK, 0, 0);
}

HWND UserWindow()
{
    // An Edit without a parent gives a top-level window with no class to register. It belongs to
    // the calling thread, so GetFocus can report it.
    HWND window = CreateWindowExA(0, "Edit", "Elsewhere", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 600, 100, 200, 100,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    SetForegroundWindow(window);
    SetFocus(window);
    return window;
}

void PutOnClipboard(const std::string &text)
{
    if (!OpenClipboard(nullptr))
        return;
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    memcpy(GlobalLock(memory), text.c_str(), text.size() + 1);
    GlobalUnlock(memory);
    SetClipboardData(CF_TEXT, memory);
    CloseClipboard();
}

void ImTest::Start(uint32_t flags, bool activate, const std::string &ownName, bool connect)
{
    CreateDirectoryA(LogFolder().c_str(), nullptr);
    DataModel model;
    model.Flags = flags;
    DataGroup group;
    group.Name = "Friends";
    model.Groups.push_back(group);
    model.HasLogDirectory = true;
    model.LogDirectory = LogFolder();
    std::vector<uint8_t> bytes = EncodeDataFile(model, 1024, 768);
    host.PutFile("data.oye", std::string(bytes.begin(), bytes.end()));
    // ASSERT_TRUE leaves only this function. Called from SetUp, the fatal failure keeps GoogleTest
    // from running the test body; a test that calls Start itself runs on.
    ASSERT_TRUE(host.Load());
    if (!ownName.empty())
        host.OwnName(ownName);
    if (activate)
        host.Activate(true);
    if (connect)
        host.Connect();
    // Last, so that nothing the switching on or connecting caused is counted by the tests.
    host.ClearRecords();
}

std::string ImTest::LogFolder() const
{
    return host.Folder() + "logs";
}

bool ImTest::HasLog(const std::string &fileName) const
{
    return host.HasFile("logs\\" + fileName);
}

std::string ImTest::ReadLog(const std::string &fileName) const
{
    return host.ReadFile("logs\\" + fileName);
}

HWND ImTest::OpenIm(const std::string &name, const std::string &title)
{
    host.Command(CMD_OPEN_IM, name);
    return ImWindow(title);
}

uint8_t ImTest::Received(const std::string &name, const std::string &text)
{
    return host.Raise(HM_WHISPER_RECEIVED, name, text).Hide;
}

uint8_t ImTest::Sent(const std::string &name, const std::string &text)
{
    return host.Raise(HM_WHISPER_SENT, name, text).Hide;
}

uint32_t ImTest::SessionId(const std::string &name)
{
    // The mangled form of FindImSession(const char *): 13 is the length of the name, PKc the
    // parameter. A changed signature changes this string, and the lookup then finds nothing.
    void *address = buddies::ModuleFunction(host.Module(), "__Z13FindImSessionPKc");
    EXPECT_NE(address, nullptr) << "FindImSession is not in the module's symbol table";
    if (!address)
        return 0;
    return reinterpret_cast<uint32_t (*)(const char *)>(address)(name.c_str());
}

void ImTest::Notice(const std::string &name, const std::string &text)
{
    // Here j stands for the unsigned int session id. The cast below must agree with the real
    // signature, since no compiler checks it.
    void *address = buddies::ModuleFunction(host.Module(), "__Z12AppendNoticejPKc");
    EXPECT_NE(address, nullptr) << "AppendNotice is not in the module's symbol table";
    if (address)
        reinterpret_cast<void (*)(uint32_t, const char *)>(address)(SessionId(name), text.c_str());
}

void ImTest::LogOn(const std::string &name)
{
    size_t from = host.Sent().size();
    host.Command(CMD_ADD_BUDDY, name);
    auto answered = [&](const std::string &checked) { return checked == name; };
    ASSERT_TRUE(buddies::AnswerChecks(host, from, {name}, answered)) << name << " was never asked about";
}

std::vector<std::string> ImTest::SentLines() const
{
    std::vector<std::string> lines;
    for (const std::string &text : host.SentTexts())
        if (text.rfind("onln ", 0) != 0)
            lines.push_back(text);
    return lines;
}

} // namespace ims
