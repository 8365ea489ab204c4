// The playground end to end: the game server and two host programs, each with its own copy of the module, driven
// from outside through their windows as two players would.
#include <gtest/gtest.h>

#include <algorithm>

#include "PlaygroundProcesses.h"
#include "harness/Harness.h"
#include "harness/ScreenScale.h"
#include "host/app/HostControls.h"
#include "host/core/ModuleWindows.h"

namespace mw = modulewindows;
using playground::WaitFor;

namespace {

const DWORD START_MS = 20000;
// The module's first-start delays: one second per name and five at the end of the cycle. Each player's list
// holds the seeded Marrowen and the other player, so a cycle takes seven seconds; two more for slack.
const DWORD ONE_POLLING_CYCLE_MS = 2 * 1000 + 5000 + 2000;
const DWORD ANSWER_MS = 5000;

struct Player {
    Player(const char *name, const char *gameName) : Name(name), GameName(gameName) {}
    const char *Name;     // as a person writes it
    const char *GameName; // as the game writes it
    std::string Folder;
    playground::Process Program;
    HWND Window = nullptr;
};

// Host programs started from the test, and the means to work their windows.
class HostProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Root = harness::NewTempFolder();
        ASSERT_FALSE(Root.empty());
    }
    void TearDown() override
    {
        // Closing a host unloads its module, which saves and closes its windows.
        One.Program.Stop(3000);
        Two.Program.Stop(3000);
        Server.Program().Stop();
        harness::DeleteTree(Root);
    }

    // Starts the player's host with a module folder of its own; connected to the game server unless server is
    // empty.
    void Start(Player &player, const char *folder, int x, const std::string &server, const std::string &more = "")
    {
        player.Folder = Root + folder + "\\";
        ASSERT_TRUE(CreateDirectoryA(player.Folder.c_str(), nullptr));
        // Without its closing backslash, which would escape the quote after it.
        std::string arguments = "--folder \"" + Root + folder + "\" --name \"" + player.Name + "\" --at " +
                                std::to_string(x) + ",0,480,460 " + more;
        if (!server.empty())
            arguments += " --server " + server;
        ASSERT_TRUE(player.Program.Start("ParlaxaHost.exe", arguments));
        // The window comes first, its controls and the module after it.
        ASSERT_TRUE(WaitFor(
            [&] {
                player.Window = mw::FindOne(player.Program.Id(), "ParlaxaHostWindow");
                return player.Window != nullptr && Shows(player, "* Loaded ");
            },
            START_MS));
    }
    std::string ServerAddress() { return "127.0.0.1:" + std::to_string(Server.Port()); }

    static std::string Display(const Player &player) { return mw::Text(GetDlgItem(player.Window, ID_CHAT)); }
    static bool Shows(const Player &player, const std::string &part)
    {
        return Display(player).find(part) != std::string::npos;
    }
    static void Press(const Player &player, int id, const std::string &name = "")
    {
        if (!name.empty()) {
            ASSERT_TRUE(mw::SetText(GetDlgItem(player.Window, ID_NAME_BOX), name));
        }
        ASSERT_TRUE(mw::Click(GetDlgItem(player.Window, id)));
    }
    static void AddBuddy(const Player &player, const std::string &name)
    {
        Press(player, ID_ADD_BUDDY, name);
        ASSERT_TRUE(WaitFor([&] { return Shows(player, "* Module command Add buddy for " + name); }, ANSWER_MS));
    }
    static void Type(const Player &player, const std::string &line)
    {
        ASSERT_TRUE(mw::SetText(GetDlgItem(player.Window, ID_INPUT), line));
        Press(player, ID_SEND);
    }
    // The player's IM window with a correspondent: its title starts with the correspondent's name.
    static HWND ImWindow(const Player &player, const std::string &with)
    {
        for (HWND im : mw::Find(player.Program.Id(), "TL_IMClass"))
            if (mw::Text(im).compare(0, with.size() + 3, with + " - ") == 0)
                return im;
        return nullptr;
    }
    static bool ImShows(const Player &player, const std::string &with, const std::string &part)
    {
        HWND im = ImWindow(player, with);
        return im && mw::Text(mw::ImHistory(im)).find(part) != std::string::npos;
    }
    static std::string FileText(const std::string &path)
    {
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return std::string();
        std::string text;
        char chunk[65536];
        DWORD got = 0;
        while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0)
            text.append(chunk, got);
        CloseHandle(file);
        return text;
    }
    void ExpectBothOnline()
    {
        EXPECT_TRUE(WaitFor([&] { return Shows(One, "(<> Player|Two is logged on."); }, ONE_POLLING_CYCLE_MS))
            << Display(One);
        EXPECT_TRUE(WaitFor([&] { return Shows(Two, "(<> Player|One is logged on."); }, ONE_POLLING_CYCLE_MS))
            << Display(Two);
    }

    std::string Root;
    playground::GameServer Server;
    Player One{"Player One", "Player|One"};
    Player Two{"Player Two", "Player|Two"};
};

// The server and both players, each with the other on their buddy list.
class PlaygroundTest : public HostProgramTest {
protected:
    void SetUp() override
    {
        HostProgramTest::SetUp();
        ASSERT_TRUE(Server.Start(Root)) << "the game server did not start";
        Start(One, "one", 0, ServerAddress());
        Start(Two, "two", 500, ServerAddress());
        for (Player *player : {&One, &Two}) {
            ASSERT_TRUE(WaitFor([&] { return Shows(*player, "* Logged in to the game server"); }, START_MS))
                << player->Name << " did not log in:\n" << Display(*player);
        }
        AddBuddy(One, Two.Name);
        AddBuddy(Two, One.Name);
    }
};

TEST_F(PlaygroundTest, EachSeesTheOtherComeOnlineWithinOnePollingCycle)
{
    ExpectBothOnline();
}

TEST_F(PlaygroundTest, AWhisperTypedInAnImWindowReachesTheOtherWindowAndBothLogs)
{
    Press(One, ID_OPEN_IM, Two.GameName);
    ASSERT_TRUE(WaitFor([&] { return ImWindow(One, Two.Name) != nullptr; }, ANSWER_MS)) << Display(One);
    ASSERT_TRUE(WaitFor([&] { return IsWindowEnabled(mw::ImInput(ImWindow(One, Two.Name))); }, ANSWER_MS));
    ASSERT_TRUE(mw::TypeAndSend(ImWindow(One, Two.Name), "Hello from the other side"));

    EXPECT_TRUE(WaitFor([&] { return ImShows(Two, One.Name, "Hello from the other side"); }, ANSWER_MS))
        << Display(Two);
    EXPECT_TRUE(WaitFor([&] { return ImShows(One, Two.Name, "Hello from the other side"); }, ANSWER_MS))
        << Display(One);
    EXPECT_TRUE(WaitFor(
        [&] {
            return FileText(One.Folder + "Player Two_log.txt").find("Hello from the other side") != std::string::npos;
        },
        ANSWER_MS));
    EXPECT_TRUE(WaitFor(
        [&] {
            return FileText(Two.Folder + "Player One_log.txt").find("Hello from the other side") != std::string::npos;
        },
        ANSWER_MS));
}

TEST_F(PlaygroundTest, AtWhoOnOneSideListsTheOther)
{
    ExpectBothOnline();
    Type(One, "@who");
    EXPECT_TRUE(WaitFor([&] { return Shows(One, "(* Tolvaris: Online Users\r\n(* Player Two"); }, ANSWER_MS))
        << Display(One);
    // The command is the module's: it never reaches the server.
    EXPECT_FALSE(Shows(One, "Unknown command")) << Display(One);
}

TEST_F(PlaygroundTest, TheOtherHostDisconnectingGivesTheLogOffNotice)
{
    ExpectBothOnline();
    Press(Two, ID_DISCONNECT);
    EXPECT_TRUE(WaitFor([&] { return Shows(One, "(<> Player|Two has logged off."); }, ONE_POLLING_CYCLE_MS))
        << Display(One);
}

TEST_F(PlaygroundTest, AFileOfferedFromOneSideArrivesByteForByte)
{
    std::string sent;
    uint32_t seed = 0x7011A215;
    for (int i = 0; i < 300 * 1024; ++i) {
        seed = seed * 1103515245u + 12345u;
        sent += static_cast<char>(seed >> 24);
    }
    const std::string source = Root + "offered.bin";
    const std::string target = Two.Folder + "received.bin";
    HANDLE file = CreateFileA(source.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, sent.data(), static_cast<DWORD>(sent.size()), &written, nullptr);
    CloseHandle(file);

    Press(One, ID_SEND_FILE, Two.GameName);
    HWND open = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (open = mw::FindOne(One.Program.Id(), "#32770", "Select file to send")); },
                        ANSWER_MS))
        << Display(One);
    ASSERT_TRUE(WaitFor([&] { return mw::AnswerFileDialog(open, source); }, ANSWER_MS));

    HWND request = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (request = mw::FindOne(Two.Program.Id(), "#32770", "File Transfer Request")); },
                        ANSWER_MS))
        << Display(One) << "\n" << Display(Two);
    ASSERT_TRUE(mw::Click(GetDlgItem(request, IDYES)));
    HWND save = nullptr;
    ASSERT_TRUE(
        WaitFor([&] { return (save = mw::FindOne(Two.Program.Id(), "#32770", "Save file as")); }, ANSWER_MS));
    ASSERT_TRUE(WaitFor([&] { return mw::AnswerFileDialog(save, target); }, ANSWER_MS));

    EXPECT_TRUE(WaitFor([&] { return FileText(target).size() == sent.size(); }, 20000));
    EXPECT_TRUE(FileText(target) == sent) << "the received file differs from the one sent";
}

TEST_F(HostProgramTest, WithoutAServerTheHostAnswersChecksFromItsOwnList)
{
    Start(One, "one", 0, "", "--online \"Someone, Marrowen\"");
    Press(One, ID_CONNECT);
    // Marrowen, the first start's buddy, is on the list: the module's first check finds him online.
    EXPECT_TRUE(WaitFor([&] { return Shows(One, "(<> Marrowen is logged on."); }, ONE_POLLING_CYCLE_MS))
        << Display(One);
    ASSERT_TRUE(mw::SetText(GetDlgItem(One.Window, ID_ONLINE_LIST_BOX), "Someone"));
    EXPECT_TRUE(WaitFor([&] { return Shows(One, "(<> Marrowen has logged off."); }, ONE_POLLING_CYCLE_MS))
        << Display(One);
}

TEST_F(HostProgramTest, AServerThatIsNotThereOrGoesAwayIsReportedAndConnectTriesAgain)
{
    ASSERT_TRUE(Server.Start(Root));
    const std::string address = ServerAddress();
    Server.Program().Stop();
    Start(One, "one", 0, address);
    EXPECT_TRUE(WaitFor(
        [&] {
            return Shows(One, "* Cannot reach the game server at " + address +
                                  " (WSAECONNREFUSED). Press Connect to try again.");
        },
        START_MS))
        << Display(One);

    ASSERT_TRUE(Server.Start(Root));
    ASSERT_TRUE(mw::SetText(GetDlgItem(One.Window, ID_SERVER_BOX), ServerAddress()));
    Press(One, ID_CONNECT);
    ASSERT_TRUE(WaitFor([&] { return Shows(One, "* Logged in to the game server at " + ServerAddress()); }, START_MS))
        << Display(One);

    Server.Program().Stop();
    auto sinceLogin = [&] {
        std::string display = Display(One);
        return display.substr(display.rfind("* Logged in to the game server"));
    };
    EXPECT_TRUE(WaitFor(
        [&] {
            std::string since = sinceLogin();
            return since.find("* The game server closed the connection. Press Connect to try again.") !=
                       std::string::npos ||
                   since.find("* The connection to the game server broke (WSAECONNRESET). Press Connect to try "
                              "again.") != std::string::npos;
        },
        START_MS))
        << Display(One);
}

// What run.sh does at Ctrl+C: ParlaxaHost.exe --close in the host's Wine prefix, and the host closes as by its
// close box, its module saving on the way out.
TEST_F(HostProgramTest, ACloseRequestFromAnotherProgramClosesTheHostAndItsModuleSaves)
{
    Start(One, "one", 0, "");
    const std::string data = One.Folder + "data.oye";
    DeleteFileA(data.c_str());
    playground::Process closer;
    ASSERT_TRUE(closer.Start("ParlaxaHost.exe", "--close"));
    DWORD code = 1;
    ASSERT_TRUE(closer.WaitForExit(10000, code));
    EXPECT_EQ(code, 0u) << "no host listened for the request";
    ASSERT_TRUE(One.Program.WaitForExit(10000, code)) << "the host did not end";
    EXPECT_EQ(code, 0u);
    EXPECT_NE(GetFileAttributesA(data.c_str()), INVALID_FILE_ATTRIBUTES) << "the module did not save at its end";
}

// A close asked for while the module's open-file dialog runs its loop (run.sh's request at Ctrl+C, or the close
// box of a host whose IM window holds the dialog): the dialog is cancelled first, then the module unloads and
// saves, and the host ends cleanly instead of returning into a module it has just freed.
TEST_F(HostProgramTest, ACloseDuringAModuleDialogEndsTheDialogFirst)
{
    Start(One, "one", 0, "");
    Press(One, ID_CONNECT);
    Press(One, ID_SEND_FILE, "Someone");
    ASSERT_TRUE(WaitFor([&] { return mw::FindOne(One.Program.Id(), "#32770", "Select file to send") != nullptr; },
                        ANSWER_MS))
        << Display(One);
    const std::string data = One.Folder + "data.oye";
    DeleteFileA(data.c_str());
    ASSERT_TRUE(PostMessageA(One.Window, WM_CLOSE, 0, 0));
    DWORD code = 0;
    ASSERT_TRUE(One.Program.WaitForExit(10000, code)) << "the host did not end";
    EXPECT_EQ(code, 0u);
    EXPECT_NE(GetFileAttributesA(data.c_str()), INVALID_FILE_ATTRIBUTES) << "the module did not save at its end";
}

struct ChildPlace {
    HWND Window;
    RECT Rect; // in the host's client area
};

static BOOL CALLBACK CollectChild(HWND child, LPARAM found)
{
    auto places = reinterpret_cast<std::vector<ChildPlace> *>(found);
    RECT rect;
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT *>(&rect), 2);
    if (IsWindowVisible(child))
        places->push_back({child, rect});
    return TRUE;
}

// From a small screen's narrow column to a large screen's wide host: every control inside the window, none over
// another, and the chat display still a few lines tall.
TEST_F(HostProgramTest, EveryControlIsVisibleAtEachWidthTheHostIsGiven)
{
    Start(One, "one", 0, "");
    const SIZE sizes[] = {{245, 668}, {520, 470}, {680, 600}, {760, 460}};
    for (const SIZE &size : sizes) {
        SCOPED_TRACE(std::to_string(size.cx) + " x " + std::to_string(size.cy));
        ASSERT_TRUE(SetWindowPos(One.Window, nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOMOVE));
        RECT client;
        GetClientRect(One.Window, &client);
        std::vector<ChildPlace> places;
        EnumChildWindows(One.Window, CollectChild, reinterpret_cast<LPARAM>(&places));
        ASSERT_GE(places.size(), 30u);
        for (size_t i = 0; i < places.size(); ++i) {
            const RECT &r = places[i].Rect;
            const std::string name = mw::Text(places[i].Window) + " (id " +
                                     std::to_string(GetDlgCtrlID(places[i].Window)) + ")";
            EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom)
                << name << " at " << r.left << "," << r.top << " - " << r.right << "," << r.bottom;
            EXPECT_GT(r.right - r.left, 20) << name;
            for (size_t j = i + 1; j < places.size(); ++j) {
                RECT both;
                EXPECT_FALSE(IntersectRect(&both, &r, &places[j].Rect))
                    << name << " and " << mw::Text(places[j].Window) << " (id "
                    << GetDlgCtrlID(places[j].Window) << ")";
            }
        }
        RECT chat;
        GetWindowRect(GetDlgItem(One.Window, ID_CHAT), &chat);
        EXPECT_GE(chat.bottom - chat.top, 60);
    }
}

// At 96, 120 and 144 DPI, at a narrow, a middling and the first start's size in proportion: every label, button
// and box shows its whole text in the host's font, and no control stands over another.
class HostProgramAtScale : public HostProgramTest, public ::testing::WithParamInterface<int> {};

TEST_P(HostProgramAtScale, EveryTextShowsWholeAtTheScreensScale)
{
    const int dpi = GetParam();
    if (!harness::RunHereAtDpi(dpi))
        return;
    Start(One, "one", 0, "");
    const SIZE sizes[] = {{245, 668}, {520, 470}, {680, 600}};
    for (const SIZE &size : sizes) {
        const int width = MulDiv(size.cx, dpi, 96), height = MulDiv(size.cy, dpi, 96);
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        ASSERT_TRUE(SetWindowPos(One.Window, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE));
        // The host's controls draw in the stock GUI font.
        EXPECT_EQ(harness::LayoutFaults(One.Window, static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT))), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Dpi, HostProgramAtScale, ::testing::Values(96, 120, 144),
                         [](const ::testing::TestParamInfo<int> &info) { return std::to_string(info.param); });

// A server of the test's own that floods the host with whispers faster than it can raise them: the host still
// comes back to its message loop between lines, which is where it reads input and repaints, and works the whole
// flood through.
TEST_F(HostProgramTest, AFloodOfWhispersLeavesTheHostAnsweringBetweenLines)
{
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    Start(One, "one", 0, "127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(listener, &readable);
    timeval wait = {static_cast<long>(START_MS / 1000), 0};
    ASSERT_EQ(select(0, &readable, nullptr, nullptr, &wait), 1) << "the host did not connect";
    SOCKET player = accept(listener, nullptr, nullptr);
    closesocket(listener);
    ASSERT_NE(player, INVALID_SOCKET);
    auto sendAll = [&](const std::string &bytes) {
        for (size_t done = 0; done < bytes.size();) {
            int put = send(player, bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
            if (put <= 0)
                return false;
            done += static_cast<size_t>(put);
        }
        return true;
    };
    ASSERT_TRUE(sendAll("welcome Player|One\n"));
    ASSERT_TRUE(WaitFor([&] { return Shows(One, "* Logged in to the game server"); }, START_MS)) << Display(One);

    const int count = 1000;
    std::string flood;
    for (int i = 1; i <= count; ++i)
        flood += "whisper Flood|Bot line " + std::to_string(i) + " of the flood, a chat line of ordinary length\n";
    ASSERT_TRUE(sendAll(flood));
    const DWORD start = GetTickCount();
    const std::string last = "line " + std::to_string(count) + " of the flood";
    // Each answer to a message sent to the host window comes when its loop next looks at its queue; the display's
    // line count then tells how far the flood has got. A host that raised all it had read in one go would answer
    // only before and after.
    std::vector<LRESULT> seen;
    const HWND display = GetDlgItem(One.Window, ID_CHAT);
    DWORD lookedAt = start;
    bool done = WaitFor(
        [&] {
            DWORD_PTR lines = 0;
            if (SendMessageTimeoutA(display, EM_GETLINECOUNT, 0, 0, SMTO_NORMAL, 60000, &lines) &&
                (seen.empty() || seen.back() != static_cast<LRESULT>(lines)))
                seen.push_back(static_cast<LRESULT>(lines));
            // The history is read only now and then: reading it is work for the host too.
            if (GetTickCount() - lookedAt < 1000)
                return false;
            lookedAt = GetTickCount();
            return ImShows(One, "Flood Bot", last);
        },
        90000);
    EXPECT_TRUE(done) << "the flood was not worked through in " << GetTickCount() - start << " ms";
    EXPECT_GE(seen.size(), 50u) << "the host's loop saw the flood's progress only " << seen.size() << " times";
    printf("The flood of %d whispers took %lu ms; the host's loop answered at %u stages of it.\n", count,
           static_cast<unsigned long>(GetTickCount() - start), static_cast<unsigned>(seen.size()));
    closesocket(player);
    WSACleanup();
}

} // namespace

namespace {

using HostWindowsMenuTest = harness::LoadedModuleTest;

// What the host's Windows menu offers: every window of the module, hidden or minimised ones too, and each can be
// brought back.
TEST_F(HostWindowsMenuTest, ListsTheModulesWindowsAndBringsThemBack)
{
    host.Connect();
    host.Beckon();
    host.Command(CMD_OPEN_IM, "Big|Bear");
    HWND list = harness::FindTopLevel("Tolvaris");
    HWND im = harness::FindTopLevel("TL_IMClass");
    ASSERT_TRUE(list && im);

    ShowWindow(list, SW_HIDE);
    ShowWindow(im, SW_MINIMIZE);
    std::vector<HWND> offered = mw::ThreadWindows(host.HostWindow());
    std::sort(offered.begin(), offered.end());
    std::vector<HWND> expected = {list, im};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(offered, expected);

    for (HWND window : {list, im}) {
        mw::BringBack(window);
        EXPECT_TRUE(IsWindowVisible(window));
        EXPECT_FALSE(IsIconic(window));
    }
}

} // namespace
