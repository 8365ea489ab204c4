// The chat-buffer commands: which typed lines are commands, what they print, and whether the line is kept from
// the server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuddyListFixture.h"
#include "harness/Harness.h"

using namespace buddies;
using namespace harness;

namespace {

// One typed line with the state it meets and what must come of it. Title becomes part of the
// test's name, so it may hold only letters and digits and must be unique.
struct ChatCase {
    const char *Title;
    std::string Line;
    std::vector<std::string> Online;
    bool SwitchedOff;
    bool Disconnected;
    // The hide flag as it stands when the line arrives; 1 means that the line was already hidden
    // before this module saw it.
    uint8_t HideIn;
    uint8_t Hide;
    std::vector<std::string> Printed;
    std::string LineAfter; // the host's buffer after the call
};

// ModuleTest supplies the host and is already a fixture, so only the parameter interface is added
// to it.
class ChatCommand : public ModuleTest, public ::testing::WithParamInterface<ChatCase> {};

TEST_P(ChatCommand, IsAnsweredInTheClientOrLeftForTheServer)
{
    const ChatCase &test = GetParam();
    DataFixture fixture;
    // Friends comes before Family in the list, Cid before Ann in Friends.
    fixture.Groups = {{"Friends", {{"Big Bear", "likes honey"}, {"Cid"}, {"Ann"}, {"Old Cid"}}},
                      {"Family", {{"Eve"}}},
                      {"Guild", {{"Gus", "guild lead"}}}};
    PutDataFile(host, fixture);
    ASSERT_TRUE(host.Load());
    host.Beckon();
    // A fatal failure inside a helper ends only the helper; this wrapper ends the test as well.
    ASSERT_NO_FATAL_FAILURE(SetOnline(host, test.Online));
    // Guild is disabled after polling found Gus online, as the user does from the group's menu.
    BuddyNamed("Gus")->Group->Enabled = 0;
    // Both switches come after polling, so the buddies' statuses are already known: without a
    // connection @who still lists Ann.
    if (test.SwitchedOff)
        host.Activate(false);
    if (test.Disconnected)
        host.Disconnect();
    // Drops what loading and polling recorded, so that Printed holds the command's output alone.
    host.ClearRecords();

    ChatInputResult result = host.ChatInput(test.Line, test.HideIn);

    EXPECT_EQ(result.Hide, test.Hide);
    EXPECT_EQ(host.Printed(), test.Printed);
    EXPECT_EQ(result.Line, test.LineAfter);
}

const char HEADER[] = "\n(* Tolvaris: Online Users\n";
const char NOBODY[] = "\n(* No users online.\n";
const std::vector<std::string> EVERYONE = {"Cid", "Ann", "Eve", "Gus"};
// Follows the order of the list, not of the alphabet. Gus is online but left out because his group
// is disabled.
const std::vector<std::string> WHO_EVERYONE = {HEADER, "\n(* Cid\n", "\n(* Ann\n", "\n(* Eve\n"};

// @who counts only as the whole line: a space before or after it sends it on to the server. A line
// that arrives hidden stays hidden and prints nothing. @note turns each '|' of the name into a
// space in the host's own buffer, even when no such buddy exists, while a line left for the server
// keeps its '|'. A disabled group's buddy is missing from @who but still found by @note.
INSTANTIATE_TEST_SUITE_P(
    Chat, ChatCommand,
    ::testing::Values(
        ChatCase{"Who", "@who", EVERYONE, false, false, 0, 1, WHO_EVERYONE, "@who"},
        ChatCase{"WhoInCapitals", "@WHO", EVERYONE, false, false, 0, 1, WHO_EVERYONE, "@WHO"},
        ChatCase{"WhoWhileNotConnected", "@who", {"Ann"}, false, true, 0, 1, {HEADER, "\n(* Ann\n"}, "@who"},
        ChatCase{"WhoWithNobodyOnline", "@who", {}, false, false, 0, 1, {HEADER, NOBODY}, "@who"},
        ChatCase{"WhoWithOnlyADisabledGroupsBuddyOnline", "@who", {"Gus"}, false, false, 0, 1, {HEADER, NOBODY},
                 "@who"},
        ChatCase{"WhoWithMore", "@who me", EVERYONE, false, false, 0, 0, {}, "@who me"},
        ChatCase{"WhoAfterASpace", " @who", EVERYONE, false, false, 0, 0, {}, " @who"},
        ChatCase{"WhoAndASpace", "@who ", EVERYONE, false, false, 0, 0, {}, "@who "},
        ChatCase{"WhoSwitchedOff", "@who", EVERYONE, true, false, 0, 0, {}, "@who"},
        ChatCase{"WhoAlreadyHidden", "@who", EVERYONE, false, false, 1, 1, {}, "@who"},
        ChatCase{"Note", "@NoTe big|bear", {}, false, false, 0, 1, {"\n([TL] Big Bear: \"likes honey\"\n"},
                 "@NoTe big bear"},
        ChatCase{"NoNote", "@NOTE old|cid", {}, false, false, 0, 1, {"\n([TL] No note has been set for Old Cid.\n"},
                 "@NOTE old cid"},
        ChatCase{"NoteOfADisabledGroupsBuddy", "@note GUS", {}, false, false, 0, 1, {"\n([TL] Gus: \"guild lead\"\n"},
                 "@note GUS"},
        ChatCase{"NoteOfNobody", "@note Nobody", {}, false, false, 0, 1, {"\n([TL] \"Nobody\" isn't a buddy!\n"},
                 "@note Nobody"},
        ChatCase{"NoteOfNobodyInGameForm", "@note no|body", {}, false, false, 0, 1,
                 {"\n([TL] \"no body\" isn't a buddy!\n"}, "@note no body"},
        ChatCase{"Notes", "@notes x", {}, false, false, 0, 0, {}, "@notes x"},
        ChatCase{"NoteWithoutName", "@note ", {}, false, false, 0, 0, {}, "@note "},
        ChatCase{"NoteSwitchedOff", "@note big|bear", {}, true, false, 0, 0, {}, "@note big|bear"}),
    [](const ::testing::TestParamInfo<ChatCase> &info) { return info.param.Title; });

} // namespace
