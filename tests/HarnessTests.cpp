// The harness against the real module: its own folder, the host window it finds, virtual timers and clock
// reaching it, message boxes faked and real.
#include <windows.h>

#include <string.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest-spi.h>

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

namespace {

// A module image laid out by hand: two import descriptors, the first without a name table (its address table
// holds what a loaded module's does, addresses), the second with one.
struct FakeImage {
    alignas(16) BYTE Bytes[0x600] = {};

    FakeImage()
    {
        auto dos = reinterpret_cast<IMAGE_DOS_HEADER *>(Bytes);
        dos->e_magic = IMAGE_DOS_SIGNATURE;
        dos->e_lfanew = 0x40;
        auto nt = reinterpret_cast<IMAGE_NT_HEADERS *>(Bytes + 0x40);
        nt->Signature = IMAGE_NT_SIGNATURE;
        nt->OptionalHeader.NumberOfRvaAndSizes = IMAGE_NUMBEROF_DIRECTORY_ENTRIES;
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT] = {0x200, 3 * sizeof(IMAGE_IMPORT_DESCRIPTOR)};
        auto descriptors = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(Bytes + 0x200);
        descriptors[0].OriginalFirstThunk = 0;
        descriptors[0].FirstThunk = 0x300;
        descriptors[0].Name = 0x400;
        descriptors[1].OriginalFirstThunk = 0x320;
        descriptors[1].FirstThunk = 0x340;
        descriptors[1].Name = 0x410;
        strcpy(reinterpret_cast<char *>(Bytes + 0x400), "bound.dll");
        strcpy(reinterpret_cast<char *>(Bytes + 0x410), "named.dll");
        // An "address" in the first table that happens to point at something shaped like a name.
        Thunk(0x300) = 0x500;
        strcpy(reinterpret_cast<char *>(Bytes + 0x502), "Bogus");
        Thunk(0x320) = 0x520;
        Thunk(0x340) = 0x520;
        strcpy(reinterpret_cast<char *>(Bytes + 0x522), "Real");
    }
    DWORD &Thunk(DWORD rva) { return *reinterpret_cast<DWORD *>(Bytes + rva); }
    HMODULE Module() { return reinterpret_cast<HMODULE>(Bytes); }
};

} // namespace

TEST(ImportTable, ADescriptorWithoutANameTableIsSkipped)
{
    FakeImage image;
    std::vector<ImportName> imports = ListImports(image.Module());
    ASSERT_EQ(imports.size(), 1u);
    EXPECT_EQ(imports[0].Library, "named.dll");
    EXPECT_EQ(imports[0].Function, "Real");

    EXPECT_EQ(PatchImport(image.Module(), "bound.dll", "Bogus", reinterpret_cast<void *>(0x1234)), 0);
    EXPECT_EQ(image.Thunk(0x300), 0x500u);
    EXPECT_EQ(PatchImport(image.Module(), "NAMED.DLL", "Real", reinterpret_cast<void *>(0x1234)), 1);
    EXPECT_EQ(image.Thunk(0x340), 0x1234u);
    EXPECT_EQ(image.Thunk(0x320), 0x520u);
}

namespace {

int Deliveries;

void CALLBACK CountDelivery(HWND, UINT, UINT_PTR, DWORD)
{
    ++Deliveries;
}

} // namespace

TEST(VirtualTime, AdvanceFailsTheTestAtItsDeliveryLimit)
{
    VirtualClock clock;
    clock.DeliveryLimit = 5;
    Deliveries = 0;
    clock.SetTimer(nullptr, 0, 10, CountDelivery);

    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        clock.Advance(1000);
    }
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.GetTestPartResult(0).nonfatally_failed());
    EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("delivered 5 timers"), std::string::npos);
    EXPECT_EQ(Deliveries, 5);
    EXPECT_EQ(clock.Now(), 1000u);

    // Within the limit nothing fails: the timer left overdue fires once, as Windows fires a late timer, then on
    // its interval.
    clock.DeliveryLimit = 1000;
    Deliveries = 0;
    clock.Advance(100);
    EXPECT_EQ(Deliveries, 11);
}
