// Whisper and request routing: which window a line goes to, whether one is opened for it, and the hide byte.
#include <windows.h>

#include "ImFixture.h"

using namespace harness;
using namespace ims;

namespace {

// Each row of a table of events is played against a freshly started host: the module is set up
// with the row's options, connection, window and on/off state, one event is raised, and the hide
// byte, the IM windows and the window's text are compared. The order matters, since a window that
// should exist beforehand is opened before the module is switched off. The tests after the table
// raise single events and look at what the table leaves out: which window holds the keyboard
// focus, and how a player name is cut.
const char PLAYER[] = "Some|Player";
// The player's name and then the own name "Me|Too", each with its bar shown as a space. Windows
// are looked up by this exact text, so it has to change together with PLAYER and the name given to
// Start.
const char TITLE[] = "Some Player - Me Too";
const char FAILED[] = "* The user was not online to receive your message.";
const char SUMMON[] = "<> The user wishes to summon you.  Type `join to accept, or `decline to decline.";
const char JOIN[] = "<> The user wishes to join you.  Type `summon to accept, or `decline to decline.";

const uint32_t HIDE_IM = SETTING_HIDE_IM_WHISPERS;
const uint32_t FORCE = SETTING_FORCE_WHISPERS_INTO_IMS;
const uint32_t HIDE_TALK = SETTING_HIDE_TRANSFER_TALK;
const uint32_t FORCE_REQUESTS = SETTING_FORCE_REQUESTS_INTO_IMS;

// One event and the state it meets. Label becomes part of the test's name, so it may hold only
// letters, digits and underscores and must be unique in the table.
struct RouteCase {
    const char *Label;
    uint32_t Event;
    const char *Text;
    bool Connected;
    bool Activated;
    bool WindowOpen; // an IM window for the player is open before the event
    uint32_t FlagsOn;
    // Taken out after FlagsOn is added, so a bit given in both ends up off.
    uint32_t FlagsOff;
    uint8_t HideOnEntry;
    // Rows with WindowOpen set expect true here, as no event closes a window; in the others it
    // tells whether the event opened one.
    bool WindowAfter;
    // Compared only when the window exists. An empty string beside WindowAfter true means that the
    // line must not reach the window; beside false it checks nothing.
    const char *History; // of the player's window afterwards
    // With HIDE_IM a whisper is expected to be hidden only if a window took it: "hi" forced into a
    // new window gives 1, but with FORCE off and no window open it gives 0, so the line still
    // shows somewhere.
    uint8_t Hide;        // the hide byte afterwards
};

// The options start from the first-start set: ForceWhispersIntoIms, HideTransferTalk and ForceRequestsIntoIms
// on, HideImWhispers off.
const RouteCase ROUTE_CASES[] = {
    {"received_forced_into_a_new_window", HM_WHISPER_RECEIVED, "hi", true, true, false, 0, 0, 0, true,
     "Some Player:  hi", 0},
    {"received_forced_and_hidden", HM_WHISPER_RECEIVED, "hi", true, true, false, HIDE_IM, 0, 0, true,
     "Some Player:  hi", 1},
    {"received_while_off_opens_nothing", HM_WHISPER_RECEIVED, "hi", true, false, false, HIDE_IM, 0, 0, false, "", 0},
    {"received_while_off_goes_to_an_open_window_and_is_shown", HM_WHISPER_RECEIVED, "hi", true, false, true, HIDE_IM,
     0, 0, true, "Some Player:  hi", 0},
    {"received_not_forced_opens_nothing", HM_WHISPER_RECEIVED, "hi", true, true, false, HIDE_IM, FORCE, 0, false, "",
     0},
    {"received_into_an_open_window_unforced", HM_WHISPER_RECEIVED, "hi", true, true, true, HIDE_IM, FORCE, 0, true,
     "Some Player:  hi", 1},
    {"transfer_talk_hidden_from_the_window", HM_WHISPER_RECEIVED, "@!TCPXFERNO", true, true, true, 0, 0, 0, true, "",
     1},
    {"transfer_talk_opens_no_window", HM_WHISPER_RECEIVED, "@!TCPXFERNO", true, true, false, 0, 0, 0, false, "", 1},
    {"transfer_talk_shown_when_not_hidden", HM_WHISPER_RECEIVED, "@!TCPXFERNO", true, true, true, 0, HIDE_TALK, 0,
     true, "Some Player:  @!TCPXFERNO", 0},
    {"transfer_talk_while_off_is_a_whisper", HM_WHISPER_RECEIVED, "@!TCPXFERNO", true, false, true, 0, 0, 0, true,
     "Some Player:  @!TCPXFERNO", 0},
    {"a_lone_at_is_no_transfer_talk", HM_WHISPER_RECEIVED, "@", true, true, true, 0, 0, 0, true, "Some Player:  @", 0},
    {"received_before_connecting_opens_nothing", HM_WHISPER_RECEIVED, "hi", false, true, false, HIDE_IM, 0, 0, false,
     "", 0},
    {"received_before_connecting_reaches_no_window", HM_WHISPER_RECEIVED, "hi", false, true, true, HIDE_IM, 0, 0, true,
     "", 0},
    {"received_already_hidden", HM_WHISPER_RECEIVED, "hi", true, true, true, 0, 0, 1, true, "", 1},

    {"sent_forced_into_a_new_window", HM_WHISPER_SENT, "hi", true, true, false, 0, 0, 0, true, "[ hi ]", 0},
    {"sent_into_an_open_window_hidden", HM_WHISPER_SENT, "a|b", true, true, true, HIDE_IM, 0, 0, true, "[ a b ]", 1},
    {"sent_while_off_opens_nothing", HM_WHISPER_SENT, "hi", true, false, false, 0, 0, 0, false, "", 0},
    {"sent_while_off_goes_to_an_open_window_and_is_shown", HM_WHISPER_SENT, "hi", true, false, true, HIDE_IM, 0, 0,
     true, "[ hi ]", 0},
    {"sent_lone_at_is_a_whisper", HM_WHISPER_SENT, "@", true, true, true, 0, 0, 0, true, "[ @ ]", 0},
    {"sent_transfer_talk_hidden", HM_WHISPER_SENT, "@!TCPXFEROK 1.2.3.4 1984", true, true, true, 0, 0, 0, true, "", 1},
    {"sent_transfer_talk_while_off_is_a_whisper", HM_WHISPER_SENT, "@!x", true, false, true, 0, 0, 0, true,
     "[ @!x ]", 0},
    {"sent_before_connecting_opens_nothing", HM_WHISPER_SENT, "hi", false, true, false, 0, 0, 0, false, "", 0},

    {"failed_without_a_window_opens_none", HM_WHISPER_FAILED, "", true, true, false, HIDE_IM, 0, 0, false, "", 0},
    {"failed_into_an_open_window", HM_WHISPER_FAILED, "", true, true, true, 0, 0, 0, true, FAILED, 0},
    {"failed_into_an_open_window_hidden", HM_WHISPER_FAILED, "", true, true, true, HIDE_IM, 0, 0, true, FAILED, 1},
    {"failed_while_off_is_ignored", HM_WHISPER_FAILED, "", true, false, true, HIDE_IM, 0, 0, true, "", 0},
    {"failed_before_connecting_is_ignored", HM_WHISPER_FAILED, "", false, true, true, HIDE_IM, 0, 0, true, "", 0},

    {"summon_while_off_and_unconnected_forced", HM_SUMMON_REQUEST, "", false, false, false, 0, 0, 0, true, SUMMON, 0},
    {"summon_not_forced_opens_nothing", HM_SUMMON_REQUEST, "", true, true, false, 0, FORCE_REQUESTS, 0, false, "", 0},
    {"summon_into_an_open_window_never_hidden", HM_SUMMON_REQUEST, "", true, true, true, HIDE_IM, FORCE_REQUESTS, 0,
     true, SUMMON, 0},
    {"join_while_off_forced", HM_JOIN_REQUEST, "", true, false, false, 0, 0, 0, true, JOIN, 0},
    {"join_into_an_open_window", HM_JOIN_REQUEST, "", false, true, true, 0, 0, 0, true, JOIN, 0},
    {"join_already_hidden", HM_JOIN_REQUEST, "", true, true, false, 0, 0, 1, false, "", 1},
};

class RouteTest : public ImTest, public testing::WithParamInterface<RouteCase> {};

} // namespace

// For example, "a|b" sent into an open window with HIDE_IM on must leave "[ a b ]" in the window
// and a hide byte of 1.
TEST_P(RouteTest, GoesWhereTheGatesAndOptionsSay)
{
    const RouteCase &c = GetParam();
    Start((IM_TEST_FLAGS | c.FlagsOn) & ~c.FlagsOff, true, "Me|Too", c.Connected);
    if (c.WindowOpen) {
        ASSERT_NE(OpenIm(PLAYER, TITLE), nullptr);
    }
    // Comes after the window is opened, so the rows that are switched off can still meet an open
    // window.
    if (!c.Activated)
        host.Activate(false);

    EventResult result = host.Raise(c.Event, PLAYER, c.Text, c.HideOnEntry);

    EXPECT_EQ(result.Hide, c.Hide);
    HWND window = ImWindow(TITLE);
    EXPECT_EQ(window != nullptr, c.WindowAfter);
    // Counting all IM windows also catches one opened under another title, which the lookup by
    // TITLE would miss.
    EXPECT_EQ(ImWindows().size(), c.WindowAfter ? 1u : 0u);
    if (window) {
        EXPECT_EQ(HistoryOf(window), c.History);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RouteTest, testing::ValuesIn(ROUTE_CASES),
                         [](const testing::TestParamInfo<RouteCase> &info) { return std::string(info.param.Label); });

TEST_F(ImTest, AWindowOpenedForASentWhisperComesUpWithTheFocus)
{
    Start();
    HWND user = UserWindow();
    Sent(PLAYER, "hi");
    ImControls im = ControlsOf(ImWindow(TITLE));
    ASSERT_NE(im.Window, nullptr);
    EXPECT_TRUE(IsWindowVisible(im.Window));
    // GetFocus sees only windows of the calling thread, so this check relies on the IM window
    // living on the test's thread.
    EXPECT_EQ(GetFocus(), im.Input);
    DestroyWindow(user);
}

TEST_F(ImTest, AWindowOpenedForAReceivedWhisperLeavesTheFocusWhereItWas)
{
    Start();
    HWND user = UserWindow();
    Received(PLAYER, "hi");
    HWND window = ImWindow(TITLE);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindowVisible(window));
    // The new window is visible, yet typing still goes to the window the user was in.
    EXPECT_EQ(GetFocus(), user);
    DestroyWindow(user);
}

TEST_F(ImTest, WithImPopFocusANewWindowTakesTheFocus)
{
    // The added option is what makes a received whisper take the focus here, unlike in the test
    // before.
    Start(IM_TEST_FLAGS | SETTING_IM_POP_FOCUS);
    HWND user = UserWindow();
    Received(PLAYER, "hi");
    ImControls im = ControlsOf(ImWindow(TITLE));
    ASSERT_NE(im.Window, nullptr);
    EXPECT_EQ(GetFocus(), im.Input);
    DestroyWindow(user);
}

TEST_F(ImTest, APlayerNameRaisesItsWindowAndIsCutTo29Characters)
{
    Start();
    ImControls im = ControlsOf(OpenIm(PLAYER, TITLE));
    // Minimized first, so that the IsIconic check below proves the event restored the window.
    ShowWindow(im.Window, SW_MINIMIZE);
    // Created after the IM window, so the focus has to move back for the check on im.Input to
    // pass.
    HWND user = UserWindow();
    // Differs from PLAYER in letter case and has a space for the bar, yet must find the same
    // window. At 11 characters it is short enough to come back unchanged.
    EventResult raised = host.Raise(HM_PLAYER_NAME, "some player");
    EXPECT_EQ(raised.Name(), "some player");
    EXPECT_FALSE(IsIconic(im.Window));
    EXPECT_EQ(GetFocus(), im.Input);

    const std::string long40(40, 'n');
    const std::string exactly29(29, 'm');
    EXPECT_EQ(host.Raise(HM_PLAYER_NAME, long40).Name(), std::string(29, 'n'));
    // 30 is the shortest length that is cut, and 29 below is the longest that is kept.
    EXPECT_EQ(host.Raise(HM_PLAYER_NAME, std::string(30, 'k')).Name(), std::string(29, 'k'));
    EventResult kept = host.Raise(HM_PLAYER_NAME, exactly29);
    EXPECT_EQ(kept.Name(), exactly29);
    // The 29 characters fill indexes 0 to 28, so the terminator belongs at 29.
    EXPECT_EQ(kept.Record.Name[29], 0);
    // What follows the cut in the record is left as it was.
    EXPECT_EQ(host.Raise(HM_PLAYER_NAME, long40).Record.Name[30], 'n');
    // Before the game connection is up the name is not touched.
    host.Disconnect();
    // The same 40 characters were cut to 29 above; only the connection differs.
    EXPECT_EQ(host.Raise(HM_PLAYER_NAME, long40).Name(), long40);
    DestroyWindow(user);
}
