// The harness against the real module: its own folder, the host window it finds, virtual timers and clock
// reaching it, message boxes faked and real.
#include <windows.h>

#include <set>

#include "harness/Harness.h"
#include "harness/ImportPatch.h"

using namespace harness;

namespace {

using HarnessTest = ModuleTest;
using LoadedHarnessTest = LoadedModuleTest;

std::string FolderOf(HMODULE module)
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(module, path, sizeof path);
    std::string file = path;
    return file.substr(0, file.find_last_of('\\') + 1);
}

// The label of an IM window that starts with prefix ("Last Received: "), or "".
std::string LabelStartingWith(HWND window, const std::string &prefix)
{
    for (HWND label : Children(window, "Static")) {
        std::string text = WindowText(label);
        if (text.compare(0, prefix.size(), prefix) == 0)
            return text;
    }
    return std::string();
}

} // namespace

TEST_F(HarnessTest, EachTestLoadsAFreshCopyFromAFolderOfItsOwn)
{
    EXPECT_TRUE(host.HasFile("Tolvaris.dll"));
    EXPECT_TRUE(host.HasFile("onoff.bmp"));
    EXPECT_FALSE(host.HasFile("data.oye"));
    ASSERT_TRUE(host.Load());
    EXPECT_EQ(FolderOf(host.Module()), host.Folder());
    EXPECT_NE(host.Folder(), FolderOf(GetModuleHandleA(nullptr)));
    host.Unload();
    // Shutdown saved the data file into that folder, not beside the test program, and the library is gone.
    EXPECT_TRUE(host.HasFile("data.oye"));
    EXPECT_EQ(GetModuleHandleA("Tolvaris.dll"), nullptr);
}

TEST_F(HarnessTest, EveryTimeImportOfTheModuleIsOneTheHarnessSteers)
{
    ASSERT_TRUE(host.Load());
    // Clocks that no fake stands behind: a module reading one of them would see real time in its tests.
    const std::set<std::string> unsteered = {"QueryPerformanceCounter", "GetSystemTimePreciseAsFileTime",
                                             "timeGetTime", "timeSetEvent", "_ftime", "_ftime32", "_ftime64",
                                             "clock", "SetWaitableTimer", "CreateTimerQueueTimer", "SetCoalescableTimer"};
    const std::set<std::string> patched(host.PatchedImports().begin(), host.PatchedImports().end());
    for (const ImportName &import : ListImports(host.Module())) {
        EXPECT_EQ(unsteered.count(import.Function), 0u) << import.Library << "!" << import.Function;
        if (import.Function == "SetTimer" || import.Function == "KillTimer" || import.Function == "GetLocalTime" ||
            import.Function == "time" || import.Function == "_time64" || import.Function == "MessageBoxA") {
            std::string library = import.Library;
            for (char &c : library)
                c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
            EXPECT_EQ(patched.count(library + "!" + import.Function), 1u) << import.Function;
        }
    }
}

TEST_F(LoadedHarnessTest, AVirtualTimerOnTheHostWindowReachesMessagePumpWhenDue)
{
    // Set as the module sets it; the module's POLL_TIMER handler kills the timer first thing, which it can only
    // do once WM_TIMER has come through the host window to MessagePump. Switched off (a first start switches it
    // on), the module does not arm the timer again.
    host.Activate(false);
    ASSERT_NE(host.Clock().SetTimer(host.HostWindow(), POLL_TIMER, 5000, nullptr), 0u);
    host.Clock().ClearCalls();
    host.Advance(4999);
    EXPECT_NE(host.HostTimer(POLL_TIMER), nullptr);
    EXPECT_TRUE(host.Clock().Calls().empty());

    host.Advance(1);
    EXPECT_EQ(host.HostTimer(POLL_TIMER), nullptr);
    ASSERT_FALSE(host.Clock().Calls().empty());
    const TimerCall &kill = host.Clock().Calls().front();
    EXPECT_FALSE(kill.Set);
    EXPECT_EQ(kill.Window, host.HostWindow());
    EXPECT_EQ(kill.Id, POLL_TIMER);
    EXPECT_EQ(kill.At, 5000u);
    EXPECT_TRUE(kill.Result);
}

TEST_F(LoadedHarnessTest, TheIMWindowStampsTheVirtualLocalTime)
{
    host.Activate(true);
    host.Connect();
    host.OwnName("Me");
    host.Command(CMD_OPEN_IM, "Big|Bear");
    HWND im = FindTopLevel("TL_IMClass");
    ASSERT_NE(im, nullptr);

    host.Raise(HM_WHISPER_RECEIVED, "Big|Bear", "hello");
    EXPECT_EQ(LabelStartingWith(im, "Last Received: "), "Last Received: 09:05:07");
    host.Advance((3600 + 60 + 3) * 1000);
    host.Raise(HM_WHISPER_RECEIVED, "Big|Bear", "still there?");
    EXPECT_EQ(LabelStartingWith(im, "Last Received: "), "Last Received: 10:06:10");
}

TEST_F(LoadedHarnessTest, AFakeMessageBoxIsRecordedWithItsOwnerAndAnsweredAtOnce)
{
    host.Activate(false);
    host.Command(CMD_OPEN_IM, "Big|Bear");
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    const MessageBoxCall &box = host.MessageBoxes()[0];
    EXPECT_EQ(box.Text, "Tolvaris isn't activated.");
    EXPECT_EQ(box.Caption, "Porblem.");
    EXPECT_EQ(box.Icon(), static_cast<UINT>(MB_ICONEXCLAMATION));
    EXPECT_EQ(box.Buttons(), static_cast<UINT>(MB_OK));
    EXPECT_EQ(box.Owner, host.HostWindow());
    EXPECT_EQ(box.Answer, IDOK);
    EXPECT_TRUE(OpenDialogs().empty());
}

TEST_F(HarnessTest, ARealMessageBoxComesUpAndIsAnsweredByClickingItsButton)
{
    host.UseRealMessageBoxes();
    ASSERT_TRUE(host.Load());
    host.Activate(false);
    MessageBoxAnswerer answerer(IDOK, "Porblem.");
    host.Command(CMD_OPEN_IM, "Big|Bear");
    ASSERT_TRUE(answerer.Answered());
    EXPECT_EQ(answerer.Box().Text, "Tolvaris isn't activated.");
    EXPECT_EQ(answerer.Box().Owner, host.HostWindow());
    ASSERT_EQ(answerer.Box().Buttons.size(), 1u);
    EXPECT_EQ(answerer.Box().Buttons[0].first, IDOK);
    EXPECT_TRUE(host.MessageBoxes().empty());
    EXPECT_TRUE(OpenDialogs().empty());
}
