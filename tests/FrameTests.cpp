// The frame: loading into a host, the warnings, the listening port, switching on and off, unloading, and the
// dispatch of host events and module commands.
#include <winsock2.h>
#include <windows.h>

#include "harness/Harness.h"

using namespace harness;

namespace {

const char SUPPORT_LIBRARY[] = "ParlaxaModule.dll";

using FrameTest = ModuleTest;
using LoadedFrameTest = LoadedModuleTest;

struct VersionCase {
    uint32_t Version;
    bool Warned;
};

class HostVersionTest : public ModuleTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(HostVersionTest, AHostOlderThan1300IsWarnedAboutAndTheModuleGoesOn)
{
    host.SetHostVersion(GetParam().Version);
    ASSERT_TRUE(host.Load());
    if (GetParam().Warned) {
        ASSERT_EQ(host.MessageBoxes().size(), 1u);
        const MessageBoxCall &box = host.MessageBoxes()[0];
        EXPECT_EQ(box.Text, "Tolvaris requires at least version 1.30.0 of the Parlaxa proxy to run properly.");
        EXPECT_EQ(box.Caption, "Warning");
        EXPECT_EQ(box.Icon(), static_cast<UINT>(MB_ICONEXCLAMATION));
        EXPECT_EQ(box.Owner, host.HostWindow());
    } else {
        EXPECT_TRUE(host.MessageBoxes().empty());
    }
    // Start-up went on: the first start's data file is there and the host was asked to switch the module on.
    EXPECT_TRUE(host.HasFile("data.oye"));
    EXPECT_EQ(host.ActivateRequests(), 1u);
}

// The comparison is unsigned: a version with the top bit set is not older.
INSTANTIATE_TEST_SUITE_P(Versions, HostVersionTest,
                         ::testing::Values(VersionCase{0, true}, VersionCase{1299, true}, VersionCase{1300, false},
                                           VersionCase{2500, false}, VersionCase{0x80000000u, false}));

TEST_F(FrameTest, ARealWarningBoxIsAnsweredThroughItsButton)
{
    host.SetHostVersion(1200);
    host.UseRealMessageBoxes();
    MessageBoxAnswerer answerer(IDOK, "Warning");
    ASSERT_TRUE(host.Load());
    ASSERT_TRUE(answerer.Answered());
    EXPECT_EQ(answerer.Box().Text, "Tolvaris requires at least version 1.30.0 of the Parlaxa proxy to run properly.");
    EXPECT_EQ(answerer.Box().Owner, host.HostWindow());
    EXPECT_TRUE(answerer.Box().HasIcon);
}

TEST_F(FrameTest, WithoutTheSupportLibraryTheModuleSaysSoAndStaysInert)
{
    HMODULE support = GetModuleHandleA(SUPPORT_LIBRARY);
    ASSERT_NE(support, nullptr);
    char path[MAX_PATH];
    GetModuleFileNameA(support, path, MAX_PATH);
    int references = 0;
    while (GetModuleHandleA(SUPPORT_LIBRARY) && references < 64) {
        FreeLibrary(support);
        ++references;
    }
    ASSERT_EQ(GetModuleHandleA(SUPPORT_LIBRARY), nullptr);

    ASSERT_TRUE(host.Load());
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_NE(host.MessageBoxes()[0].Text.find("ParlaxaModule.dll"), std::string::npos);
    EXPECT_EQ(host.MessageBoxes()[0].Owner, nullptr);
    EXPECT_EQ(host.MessageBoxes()[0].Icon(), static_cast<UINT>(MB_ICONERROR));

    host.Beckon();
    host.Activate(true);
    host.Connect();
    host.Command(CMD_ADD_BUDDY, "Someone");
    EXPECT_EQ(FindTopLevel("Tolvaris"), nullptr);
    EXPECT_FALSE(host.HasFile("data.oye"));
    EXPECT_EQ(host.MessageBoxes().size(), 1u);
    host.Unload();
    EXPECT_FALSE(host.HasFile("data.oye"));

    for (int i = 0; i < references; ++i)
        LoadLibraryA(path);
}

// The module's listening socket: the only listening socket of this process besides the test's own.
uint16_t ListeningPortOtherThan(SOCKET own)
{
    for (UINT_PTR candidate = 4; candidate < 0x10000; candidate += 4) {
        SOCKET socket = static_cast<SOCKET>(candidate);
        if (socket == own)
            continue;
        sockaddr_in address = {};
        int length = sizeof address;
        BOOL listening = FALSE;
        int optionLength = sizeof listening;
        if (getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length) == 0 &&
            getsockopt(socket, SOL_SOCKET, SO_ACCEPTCONN, reinterpret_cast<char *>(&listening), &optionLength) == 0 &&
            listening)
            return ntohs(address.sin_port);
    }
    return 0;
}

TEST_F(FrameTest, ATakenPort1984MovesTheListeningSocketUp)
{
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    SOCKET blocker = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(1984);
    // Modules of tests running beside this one take 1984 in turn and hold it briefly; wait for a moment
    // when it is free so that this test holds it for certain while its own module starts. A port that stays
    // taken all that time is held by another program on the machine (a proxy with the module running), which
    // is the situation under test as well.
    bool held = false;
    for (int attempt = 0; attempt < 500 && !held; ++attempt) {
        held = bind(blocker, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        if (!held)
            Sleep(10);
    }

    ASSERT_TRUE(host.Load());
    uint16_t port = ListeningPortOtherThan(blocker);
    // 1985 when this test runs alone; tests running beside it may hold a few more.
    EXPECT_GT(port, 1984);
    EXPECT_LT(port, 1984 + 64);

    // The port is really held by the module: binding it fails until the module is unloaded.
    SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    address.sin_port = htons(port);
    EXPECT_NE(bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    closesocket(probe);
    host.Unload();
    EXPECT_EQ(ListeningPortOtherThan(blocker), 0);
    closesocket(blocker);
    WSACleanup();
}

TEST_F(LoadedFrameTest, ShutdownSavesClosesEveryWindowAndTheModuleLoadsAgain)
{
    host.Activate(true);
    host.Connect();
    host.OwnName("Me");
    for (const char *name : {"Alpha", "Beta", "Gamma"})
        host.Command(CMD_OPEN_IM, name);
    host.Beckon();
    EXPECT_EQ(TopLevelWindows("TL_IMClass").size(), 3u);
    EXPECT_NE(FindTopLevel("Tolvaris", "Tolvaris"), nullptr);
    host.RemoveFile("data.oye");

    host.Unload();
    EXPECT_TRUE(host.HasFile("data.oye"));
    EXPECT_TRUE(TopLevelWindows("TL_IMClass").empty());
    EXPECT_TRUE(TopLevelWindows("Tolvaris").empty());
    EXPECT_TRUE(host.Clock().Timers().empty());

    // The window classes went with the module, so a fresh copy registers them again and opens its windows.
    ASSERT_TRUE(host.Load());
    host.Beckon();
    EXPECT_NE(FindTopLevel("Tolvaris", "Tolvaris"), nullptr);
    host.Activate(true);
    host.Command(CMD_OPEN_IM, "Alpha");
    EXPECT_EQ(TopLevelWindows("TL_IMClass").size(), 1u);
}

TEST_F(LoadedFrameTest, OpeningAnImWhileSwitchedOffIsRefusedWithAMessage)
{
    // A first start switches the module on through the host; switch it off again.
    host.Activate(false);
    host.Connect();
    host.Command(CMD_OPEN_IM, "Some|Player");
    EXPECT_TRUE(TopLevelWindows("TL_IMClass").empty());
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Text, "Tolvaris isn't activated.");
    EXPECT_EQ(host.MessageBoxes()[0].Caption, "Porblem.");
    EXPECT_EQ(host.MessageBoxes()[0].Icon(), static_cast<UINT>(MB_ICONEXCLAMATION));
    EXPECT_EQ(host.MessageBoxes()[0].Owner, host.HostWindow());
}

TEST_F(LoadedFrameTest, TheLastOwnNameNamesTheImWindowsAndAHiddenOneIsIgnored)
{
    host.Activate(true);
    host.Connect();
    host.OwnName("First");
    host.OwnName("Me|Too");
    host.Raise(HM_OWN_NAME, "Hidden", "", 1);
    host.Command(CMD_OPEN_IM, "Some|Player");
    EXPECT_NE(FindTopLevel("TL_IMClass", "Some Player - Me Too"), nullptr);
}

TEST_F(LoadedFrameTest, UnknownMessagesAndCommandsChangeNothing)
{
    host.Activate(true);
    host.Connect();
    host.ClearRecords();
    host.Clock().ClearCalls();
    uint8_t hide = 0;
    EXPECT_EQ(host.Pump(0x0425, 0, 0, &hide), 0u);
    host.Command(0x12345678, "Someone");
    host.Pump(WM_TIMER, 0x1234, 0, &hide);
    EXPECT_EQ(hide, 0);
    EXPECT_TRUE(host.Sent().empty());
    EXPECT_TRUE(host.Printed().empty());
    EXPECT_TRUE(host.MessageBoxes().empty());
    EXPECT_TRUE(host.Clock().Calls().empty());
    EXPECT_TRUE(TopLevelWindows("TL_IMClass").empty());
}

TEST_F(LoadedFrameTest, APollTimerIsKilledWhenItArrives)
{
    host.Clock().ClearCalls();
    uint8_t hide = 0;
    host.Pump(WM_TIMER, POLL_TIMER, 0, &hide);
    ASSERT_FALSE(host.Clock().Calls().empty());
    const TimerCall &kill = host.Clock().Calls()[0];
    EXPECT_FALSE(kill.Set);
    EXPECT_EQ(kill.Window, host.HostWindow());
    EXPECT_EQ(kill.Id, POLL_TIMER);
}

} // namespace
