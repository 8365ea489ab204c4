// The IM window towards the host: the Send File button's offer, the lines it sends on the connection the host
// last reported, and the Control key-down its edit boxes post to the host window.
#include <windows.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ImFixture.h"
#include "res/resource.h"

using namespace harness;
using namespace ims;

namespace {

// Opens one IM window per test, acts on its controls with messages that are handled before they
// return, and then reads what the host recorded. The fixture clears the records once the window is
// open, so later counts concern only the action under test. Three suites each run one body over
// several cases: the file dialog with and without a close in the middle, each kind of line after a
// reconnection, and single key messages in both edit boxes. Answers to a dialog or menu have to be
// arranged before the click, because the click does not return until the dialog or menu is done.
const char PLAYER[] = "Some|Player";
const char TITLE[] = "Some Player - Me Too";

class ImWindowHost : public ImTest {
protected:
    void SetUp() override { Start(); }
    ImControls Open()
    {
        HWND window = OpenIm(PLAYER, TITLE);
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_NE(window, nullptr);
        host.ClearRecords();
        return ControlsOf(window);
    }
};

// The offer goes to the window's player even when the window is closed while the file dialog is up.
class SendFileButton : public ImWindowHost, public ::testing::WithParamInterface<bool> {};

TEST_P(SendFileButton, OffersTheChosenFileToTheWindowsPlayer)
{
    const bool closedMeanwhile = GetParam();
    ImControls im = Open();
    host.PutFile("notes.txt", "some notes");
    const std::string path = host.PathOf("notes.txt");
    host.Fakes().AnswerFileDialog([&](const FileDialogCall &) -> std::optional<std::string> {
        // This runs inside the click's handler. The close is sent, so the window is already gone
        // when the handler gets the path, and the player's name must not depend on the window
        // still being there.
        if (closedMeanwhile)
            SendMessageA(im.Window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return path;
    });
    Click(im.SendFile);

    ASSERT_EQ(host.FileDialogs().size(), 1u);
    EXPECT_FALSE(host.FileDialogs()[0].Save);
    EXPECT_EQ(host.FileDialogs()[0].Owner, host.HostWindow());
    EXPECT_EQ(host.FileDialogs()[0].Title, "Select file to send");
    ASSERT_EQ(SentLines().size(), 1u);
    const std::string offer = SentLines()[0];
    // The port after the colon varies, so the line is compared only at its two ends.
    const std::string start = "wh Some|Player @!TCPXFER 127.0.0.1:";
    const std::string end = " notes.txt\n";
    EXPECT_EQ(offer.substr(0, start.size()), start) << offer;
    // Strictly greater, so at least one character stands for the port. It also guards the
    // subtraction below: a line shorter than end would wrap it and make substr throw.
    ASSERT_GT(offer.size(), start.size() + end.size()) << offer;
    EXPECT_EQ(offer.substr(offer.size() - end.size()), end) << offer;
    EXPECT_EQ(IsWindow(im.Window), closedMeanwhile ? FALSE : TRUE);
}

INSTANTIATE_TEST_SUITE_P(Im, SendFileButton, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "WindowClosedDuringTheDialog" : "WindowStaysOpen";
                         });

TEST_F(ImWindowHost, ACancelledFileDialogOffersNothing)
{
    ImControls im = Open();
    // No answer was arranged, which the fake dialog takes as a cancel: one dialog on record, and
    // no line.
    Click(im.SendFile);
    EXPECT_EQ(host.FileDialogs().size(), 1u);
    EXPECT_TRUE(SentLines().empty());
}

// ---- The connection the lines go out on ----

struct LineCase {
    // Also the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char *Title;
    std::function<void(TestHost &, const ImControls &)> Act;
    const char *Wire;
};

// GoogleTest finds this by the argument's type and shows the title in its output, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const LineCase &test, std::ostream *out)
{
    *out << test.Title;
}

void ChooseFromJoinSummon(const ImControls &im, UINT command)
{
    // Has to exist before the click, since the open menu holds up Click until it is answered.
    PopupMenuAnswerer menu(command);
    Click(im.JoinSummon);
    EXPECT_TRUE(menu.Answered());
}

class LiveConnection : public ImWindowHost, public ::testing::WithParamInterface<LineCase> {};

// A reconnection gives the game a new connection value after the window opened: the window's lines use it.
TEST_P(LiveConnection, LinesGoOutOnTheConnectionTheHostReportedLast)
{
    ImControls im = Open();
    const uint32_t reconnected = 0x0C0FFEE5;
    host.Disconnect();
    host.Connect(reconnected);
    // Cleared a second time, because the test counts the raw sends and not SentLines: whatever the
    // reconnection itself sent must not be among them.
    host.ClearRecords();

    GetParam().Act(host, im);
    ASSERT_EQ(host.Sent().size(), 1u);
    EXPECT_EQ(host.Sent()[0].Bytes, GetParam().Wire);
    EXPECT_EQ(host.Sent()[0].Connection, reconnected);
    // Bytes has just been compared with a null-terminated string, so equality here also shows that
    // the count leaves out a terminator.
    EXPECT_EQ(host.Sent()[0].Count, host.Sent()[0].Bytes.size());
}

INSTANTIATE_TEST_SUITE_P(
    Im, LiveConnection,
    ::testing::Values(LineCase{"Join", [](TestHost &, const ImControls &im) { ChooseFromJoinSummon(im, IDM_JOIN); },
                               "\njoin Some|Player\n"},
                      LineCase{"Summon",
                               [](TestHost &, const ImControls &im) { ChooseFromJoinSummon(im, IDM_SUMMON); },
                               "\nsummon Some|Player\n"},
                      LineCase{"Whisper",
                               [](TestHost &host, const ImControls &im) {
                                   Type(im.Input, "hi");
                                   PressKey(im.Input, VK_RETURN);
                                   host.PumpMessages();
                               },
                               "wh Some|Player hi\n"}),
    [](const ::testing::TestParamInfo<LineCase> &info) { return info.param.Title; });

// ---- The Control key-down for the host ----

struct KeyCase {
    const char *Title;
    bool History; // the history box, else the input line
    UINT Message;
    WPARAM Key;
};

void PrintTo(const KeyCase &test, std::ostream *out)
{
    *out << test.Title;
}

// The Control key-downs waiting in the host window's queue, taken out of it.
std::vector<std::pair<WPARAM, LPARAM>> TakeHostKeyDowns(HWND hostWindow)
{
    std::vector<std::pair<WPARAM, LPARAM>> keys;
    MSG message;
    // The filter lets through key-downs of every key, not just Control, so a wrong key appears in
    // the result and fails the comparison.
    while (PeekMessageA(&message, hostWindow, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE))
        keys.push_back({message.wParam, message.lParam});
    return keys;
}

class HostKeyDown : public ImWindowHost, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(HostKeyDown, EveryKeyInAnEditBoxIsAnnouncedToTheHostWindowOnce)
{
    const KeyCase &test = GetParam();
    ImControls im = Open();
    // Drains what opening the window left in the queue, so that only the key below is counted.
    TakeHostKeyDowns(host.HostWindow());
    HWND box = test.History ? im.History : im.Input;
    const LPARAM keyData = test.Message == WM_KEYUP ? 0xC0000001 : 1;
    // One message instead of PressKey, whose down and up would each be announced and give two
    // entries.
    SendMessageA(box, test.Message, test.Key, keyData);

    // The same for every case: Control with lParam 0, whichever key was used and whether it went
    // down or up.
    std::vector<std::pair<WPARAM, LPARAM>> expected = {{VK_CONTROL, 0}};
    EXPECT_EQ(TakeHostKeyDowns(host.HostWindow()), expected);
    EXPECT_TRUE(SentLines().empty());
}

INSTANTIATE_TEST_SUITE_P(Im, HostKeyDown,
                         ::testing::Values(KeyCase{"InputKeyDown", false, WM_KEYDOWN, 'A'},
                                           KeyCase{"InputKeyUp", false, WM_KEYUP, 'A'},
                                           KeyCase{"InputEnterDown", false, WM_KEYDOWN, VK_RETURN},
                                           KeyCase{"HistoryKeyDown", true, WM_KEYDOWN, 'A'},
                                           KeyCase{"HistoryKeyUp", true, WM_KEYUP, VK_F8},
                                           KeyCase{"HistoryEnterDown", true, WM_KEYDOWN, VK_RETURN}),
                         [](const ::testing::TestParamInfo<KeyCase> &info) { return info.param.Title; });

} // namespace
