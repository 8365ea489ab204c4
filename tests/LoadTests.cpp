// OnLoad's warning boxes: the sockets library's, and the host's events that arrive while any load-time box is open.
#include <winsock2.h>
#include <windows.h>

#include <functional>
#include <ostream>
#include <string>

#include "DataFileBytes.h"
#include "ImFixture.h"
#include "harness/Harness.h"
#include "harness/ImportPatch.h"

using namespace harness;

namespace {

// What the machine's sockets library answers the module's request for version 2.2.
int StartupResult;
WORD GrantedVersion;

int WINAPI ScriptedStartup(WORD, LPWSADATA data)
{
    int started = WSAStartup(MAKEWORD(2, 2), data);
    if (started != 0)
        return started;
    data->wVersion = GrantedVersion;
    if (StartupResult != 0)
        WSACleanup();
    return StartupResult;
}

void UseSocketsLibrary(TestHost &host, int result, WORD granted)
{
    StartupResult = result;
    GrantedVersion = granted;
    host.BeforeOnLoad = [](HMODULE module) {
        EXPECT_GT(PatchImport(module, "ws2_32.dll", "WSAStartup", reinterpret_cast<void *>(ScriptedStartup)), 0);
    };
}

struct SocketsCase {
    const char *Title;
    int Result;
    WORD Granted;
    bool Warned;
};

void PrintTo(const SocketsCase &test, std::ostream *out)
{
    *out << test.Title;
}

class SocketsWarning : public ModuleTest, public ::testing::WithParamInterface<SocketsCase> {};

TEST_P(SocketsWarning, ComesUpUnless22IsGrantedAndStartUpGoesOn)
{
    UseSocketsLibrary(host, GetParam().Result, GetParam().Granted);
    ASSERT_TRUE(host.Load());
    if (GetParam().Warned) {
        ASSERT_EQ(host.MessageBoxes().size(), 1u);
        const MessageBoxCall &box = host.MessageBoxes()[0];
        EXPECT_EQ(box.Text, "Could not load proper version of Winsock.");
        EXPECT_EQ(box.Caption, "Tolvaris");
        EXPECT_EQ(box.Icon(), static_cast<UINT>(MB_ICONEXCLAMATION));
        EXPECT_EQ(box.Buttons(), static_cast<UINT>(MB_OK));
        EXPECT_EQ(box.Owner, host.HostWindow());
    } else {
        EXPECT_TRUE(host.MessageBoxes().empty());
    }
    EXPECT_TRUE(host.HasFile("data.oye"));
    EXPECT_EQ(host.ActivateRequests(), 1u);
    host.Beckon();
    EXPECT_NE(FindTopLevel("Tolvaris", "Tolvaris"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Load, SocketsWarning,
                         ::testing::Values(SocketsCase{"Granted22", 0, MAKEWORD(2, 2), false},
                                           SocketsCase{"Granted11", 0, MAKEWORD(1, 1), true},
                                           SocketsCase{"Granted21", 0, MAKEWORD(2, 1), true},
                                           SocketsCase{"NotStarted", WSAVERNOTSUPPORTED, MAKEWORD(2, 2), true}),
                         [](const ::testing::TestParamInfo<SocketsCase> &info) { return info.param.Title; });

// ---- Events while a load-time box is open ----

struct BoxCase {
    const char *Title;
    std::function<void(TestHost &)> Arrange;
    const char *Caption;
    const char *FirstBuddy; // game form
};

void PrintTo(const BoxCase &test, std::ostream *out)
{
    *out << test.Title;
}

class LoadTimeBox : public ModuleTest, public ::testing::WithParamInterface<BoxCase> {};

// The box's modal loop lets the host call in before start-up has finished. The connection, the server
// connection and the own name it reports then are kept; everything that needs the windows or the data is not
// taken until start-up is over.
TEST_P(LoadTimeBox, EventsThatStoreAValueAreTakenWhileItIsOpen)
{
    GetParam().Arrange(host);
    host.Fakes().AnswerMessageBox([this](const MessageBoxCall &) {
        host.Connect();
        host.OwnName("Early|Me");
        host.Raise(HM_SUMMON_REQUEST, "Early|Bird");
        host.Raise(HM_WHISPER_RECEIVED, "Early|Bird", "too early");
        host.Command(CMD_ADD_BUDDY, "Early|Bird");
        host.Command(CMD_OPEN_IM, "Early|Bird");
        host.Activate(true);
        host.Beckon();
        host.Pump(WM_TIMER, POLL_TIMER, 0);
        return IDOK;
    });
    ASSERT_TRUE(host.Load());

    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Caption, GetParam().Caption);
    EXPECT_TRUE(ims::ImWindows().empty());
    EXPECT_EQ(FindTopLevel("Tolvaris", "Tolvaris"), nullptr);
    EXPECT_EQ(host.ReadFile("data.oye").find("Early"), std::string::npos);

    // Switched on at the end of start-up, the module knows the game is connected: the first check goes out at
    // once, on the connection the host reported.
    ASSERT_EQ(host.Sent().size(), 1u);
    EXPECT_EQ(host.Sent()[0].Bytes, std::string("onln ") + GetParam().FirstBuddy + "\n");
    EXPECT_EQ(host.Sent()[0].Connection, TEST_CONNECTION);

    // Whispers are handled, in a window titled with the own name, and answered on that connection.
    host.Raise(HM_WHISPER_RECEIVED, "Early|Bird", "hello");
    HWND window = ims::ImWindow("Early Bird - Early Me");
    ASSERT_NE(window, nullptr);
    EXPECT_NE(ims::HistoryOf(window).find("hello"), std::string::npos) << ims::HistoryOf(window);
    ims::Type(ims::ControlsOf(window).Input, "hi");
    ims::PressKey(ims::ControlsOf(window).Input, VK_RETURN);
    host.PumpMessages();
    ASSERT_EQ(host.Sent().size(), 2u);
    EXPECT_EQ(host.Sent()[1].Bytes, "wh Early|Bird hi\n");
    EXPECT_EQ(host.Sent()[1].Connection, TEST_CONNECTION);
}

std::string DamagedDataFile()
{
    datafile::Bytes damaged = datafile::GroupedHeader("TLDATAFILE2", 2);
    damaged.Str("Friends").U32(0x1).U32(1).Str("Quill").Str("a note");
    damaged.Str("Guild").U32(0).U32(3).Str("Some Pla");
    return damaged.Text();
}

INSTANTIATE_TEST_SUITE_P(
    Load, LoadTimeBox,
    ::testing::Values(BoxCase{"OldHost", [](TestHost &host) { host.SetHostVersion(1200); }, "Warning", "Marrowen"},
                      BoxCase{"OldSocketsLibrary",
                              [](TestHost &host) { UseSocketsLibrary(host, 0, MAKEWORD(1, 1)); }, "Tolvaris",
                              "Marrowen"},
                      BoxCase{"DamagedDataFile", [](TestHost &host) { host.PutFile("data.oye", DamagedDataFile()); },
                              "Tolvaris", "Quill"}),
    [](const ::testing::TestParamInfo<BoxCase> &info) { return info.param.Title; });

} // namespace
