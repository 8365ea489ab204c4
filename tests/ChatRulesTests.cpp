// The chat handlers' decisions without the host: which chat-buffer lines are commands, where whispers and
// requests go, and how the online-check cycle walks the groups.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "chat/ChatRules.h"
#include "chat/PollCursor.h"

namespace {

TEST(ChatCommandLines, WhoAloneAndNoteWithANameAreCommandsInAnyCase)
{
    struct Case {
        const char *Line;
        ChatCommand Command;
        const char *NoteName;
    };
    // @who must be the whole line, and @note needs at least one character after its space. In
    // "@note  " the first space ends the command and the second one is the name. A null NoteName
    // means that no name is checked.
    const Case cases[] = {
        {"@who", CHAT_WHO, nullptr},
        {"@WHO", CHAT_WHO, nullptr},
        {"@who ", CHAT_NOT_A_COMMAND, nullptr},
        {"@whom", CHAT_NOT_A_COMMAND, nullptr},
        {"@note Ann", CHAT_NOTE, "Ann"},
        {"@NoTe Some|Player", CHAT_NOTE, "Some|Player"},
        {"@note  ", CHAT_NOTE, " "},
        {"@note ", CHAT_NOT_A_COMMAND, nullptr},
        {"@note", CHAT_NOT_A_COMMAND, nullptr},
        {"@notes Ann", CHAT_NOT_A_COMMAND, nullptr},
        {"hello", CHAT_NOT_A_COMMAND, nullptr},
        {"", CHAT_NOT_A_COMMAND, nullptr},
    };
    for (const Case &c : cases) {
        // ReadChatCommand takes a writable buffer, so each literal is copied; &line[0] is valid
        // and ends in a zero byte for the empty line too.
        std::string line = c.Line;
        char *name = nullptr;
        EXPECT_EQ(ReadChatCommand(&line[0], &name), c.Command) << c.Line;
        if (c.NoteName) {
            ASSERT_NE(name, nullptr) << c.Line;
            EXPECT_STREQ(name, c.NoteName);
            // Six is the length of "@note ". The name points into the caller's buffer, so it lives
            // only as long as that buffer, and a change to the one changes the other.
            EXPECT_EQ(name, &line[0] + 6) << "the name is read in place";
        }
    }
}

// Each route written as the letters of what happens: A append, O open, F focus, H hide; "-" for nothing.
std::string Letters(const Route &route)
{
    std::string letters;
    if (route.Append)
        letters += 'A';
    if (route.Open)
        letters += 'O';
    if (route.TakeFocus)
        letters += 'F';
    if (route.Hide)
        letters += 'H';
    return letters.empty() ? "-" : letters;
}

TEST(WhisperRoutes, FollowTheSwitchTheOptionsAndAnOpenWindow)
{
    // Filled by position: the switch first, then four options. The set none has the switch on and
    // no option, while allOff has every option but the switch off.
    const RoutingFlags none = {true, 0, 0, 0, 0};
    const RoutingFlags hide = {true, 1, 0, 0, 0};
    const RoutingFlags force = {true, 0, 1, 1, 0};
    const RoutingFlags all = {true, 1, 1, 1, 1};
    const RoutingFlags allOff = {false, 1, 1, 1, 1};
    struct Case {
        RoutedEvent Event;
        RoutingFlags Flags;
        bool HasSession;
        const char *Text;
        const char *Expected;
    };
    // A window is opened only when there is none, and a sent whisper then takes the focus while a
    // received one does not. With the switch off, whispers still reach an open window but are not
    // hidden. Failures never open a window in these rows, and requests open one even with the
    // switch off. Under all, a text starting with "@!" is hidden without being appended.
    const Case cases[] = {
        {ROUTED_WHISPER_RECEIVED, none, false, "hi", "-"},
        {ROUTED_WHISPER_RECEIVED, none, true, "hi", "A"},
        {ROUTED_WHISPER_RECEIVED, hide, true, "hi", "AH"},
        {ROUTED_WHISPER_RECEIVED, hide, false, "hi", "-"},
        {ROUTED_WHISPER_RECEIVED, force, false, "hi", "AO"},
        {ROUTED_WHISPER_RECEIVED, all, false, "@!TCPXFER", "H"},
        {ROUTED_WHISPER_RECEIVED, all, true, "@?x", "AH"},
        {ROUTED_WHISPER_RECEIVED, allOff, true, "@!TCPXFER", "A"},
        {ROUTED_WHISPER_RECEIVED, allOff, false, "hi", "-"},
        {ROUTED_WHISPER_SENT, force, false, "hi", "AOF"},
        {ROUTED_WHISPER_SENT, force, true, "hi", "A"},
        {ROUTED_WHISPER_SENT, all, true, "@!x", "H"},
        {ROUTED_WHISPER_SENT, allOff, true, "@!x", "A"},
        {ROUTED_WHISPER_FAILED, all, false, "", "-"},
        {ROUTED_WHISPER_FAILED, none, true, "", "A"},
        {ROUTED_WHISPER_FAILED, allOff, true, "", "AH"},
        {ROUTED_REQUEST, none, false, "", "-"},
        {ROUTED_REQUEST, none, true, "", "A"},
        {ROUTED_REQUEST, all, false, "", "AO"},
        {ROUTED_REQUEST, allOff, false, "", "AO"},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case &c = cases[i];
        Route route = RouteEvent(c.Event, c.Flags, c.HasSession, c.Text);
        EXPECT_EQ(Letters(route), c.Expected) << "case " << i;
        if (route.Append) {
            // HidesDeliveredLine has to agree with the route wherever a line is appended. The
            // other routes are left out, since a line such as "@!TCPXFER" can be hidden without
            // being appended.
            EXPECT_EQ(route.Hide, HidesDeliveredLine(c.Event, c.Flags)) << "case " << i;
        }
    }
}

// Groups of buddies held by the test; the lists own nothing, the records live in the fixture.
class PollCycle : public ::testing::Test {
protected:
    // Keeps each record reachable for TearDown even after a test has taken it out of its list.
    std::vector<Group *> groupRecords;
    std::vector<Buddy *> buddyRecords;
    LinkedList<Group> groups;
    PollCursor cursor;

    Group *MakeGroup(const char *name, std::vector<const char *> buddies, bool enabled = true)
    {
        Group *group = new Group;
        // The record borrows the caller's literal, so nothing may write to this name or free it.
        group->Name = const_cast<char *>(name);
        group->Enabled = enabled;
        for (const char *buddyName : buddies) {
            Buddy *buddy = new Buddy;
            buddy->Name = const_cast<char *>(buddyName);
            buddy->Group = group;
            group->Buddies.Append(buddy);
            buddyRecords.push_back(buddy);
        }
        groups.Append(group);
        groupRecords.push_back(group);
        return group;
    }
    void TearDown() override
    {
        // Lists are emptied before their records go: first the groups' list, then each group's
        // buddies, and the buddies themselves last, because the lists still point to them until
        // then.
        while (groups.Head)
            groups.Remove(groups.Head->Item);
        for (Group *group : groupRecords) {
            while (group->Buddies.Head)
                group->Buddies.Remove(group->Buddies.Head->Item);
            delete group;
        }
        for (Buddy *buddy : buddyRecords)
            delete buddy;
    }
    // The next n steps, each the name asked about or "|" for a group boundary; each check is answered when
    // answered is set.
    std::string Steps(int n, bool answered)
    {
        std::string steps;
        for (int i = 0; i < n; ++i) {
            Buddy *buddy = NextPollCheck(cursor, groups);
            steps += buddy ? buddy->Name : "|";
            if (buddy && answered) {
                // The buddy just asked about must be the one awaited. TakeAnswer then clears the
                // wait, so the next step goes on; without it the same buddy is asked again.
                EXPECT_EQ(AwaitedBuddy(cursor, groups), buddy);
                TakeAnswer(cursor);
            }
        }
        return steps;
    }
};

TEST_F(PollCycle, AnsweredChecksWalkEveryEnabledGroupWithABoundaryAfterEach)
{
    MakeGroup("A", {"a", "b"});
    MakeGroup("Off", {"x"}, false);
    MakeGroup("Empty", {});
    MakeGroup("C", {"c"});
    // "ab|" is group A, then Off and Empty take one boundary step each, then "c|", and the walk
    // wraps round to A. A disabled group thus costs a step but names nobody.
    EXPECT_EQ(Steps(12, true), "ab|||c|ab|||");
}

TEST_F(PollCycle, AnUnansweredBuddyIsAskedThreeTimesThenPassedOver)
{
    MakeGroup("A", {"a", "b"});
    EXPECT_EQ(Steps(4, false), "aaab");
    // b's first check went unanswered too: it is awaited until answered.
    EXPECT_STREQ(AwaitedBuddy(cursor, groups)->Name, "b");
    TakeAnswer(cursor);
    EXPECT_EQ(AwaitedBuddy(cursor, groups), nullptr);
    // b was the last buddy, so the next step is the boundary and the cycle starts again at a.
    EXPECT_EQ(Steps(3, true), "|ab");
}

TEST_F(PollCycle, ACursorLeftPastTheEndByRemovalsAwaitsNothingAndStartsOver)
{
    Group *a = MakeGroup("A", {"a", "b"});
    MakeGroup("B", {"c"});
    // Points the cursor at c in B. Once B is removed, index 1 lies past the only group left, so
    // one boundary step is spent before the walk restarts at a.
    cursor.GroupIndex = 1;
    cursor.BuddyIndex = 0;
    groups.Remove(groups.Tail->Item);
    EXPECT_EQ(AwaitedBuddy(cursor, groups), nullptr);
    EXPECT_EQ(Steps(2, true), "|a");
    // Answering a left the cursor on b, so removing b now puts the buddy index past the end, where
    // the group index was before.
    a->Buddies.Remove(a->Buddies.Tail->Item);
    EXPECT_EQ(AwaitedBuddy(cursor, groups), nullptr);
    EXPECT_EQ(Steps(2, true), "|a");
}

TEST(PollAnswers, NameTheAwaitedBuddyInGameFormIgnoringOnlyAsciiCase)
{
    struct Case {
        const char *GameName;
        const char *Stored;
        bool Same;
    };
    // Only the game's name may use '|' for a space: a game name with a real space does not match.
    // A name cut short by one letter fails too, so a common beginning is not enough.
    const Case cases[] = {
        {"Some|Player", "Some Player", true}, {"SOME|player", "some player", true},
        {"Some Player", "Some Player", false}, {"Some|Playe", "Some Player", false},
        {"\xC9ric", "\xE9ric", false}, {"", "", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsAwaitedName(c.GameName, c.Stored), c.Same) << c.GameName;
}

} // namespace
