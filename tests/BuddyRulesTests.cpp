// The rules of groups and buddies without any window: duplicate names, where a new buddy goes, online counts
// through moves, status changes and removals, the group label, and what the view is told.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "model/DataCodec.h"
#include "model/Model.h"

// The module defines the list beside the other global lists; these tests have the model to themselves.
LinkedList<Group> Groups;

namespace {

// Lines written by the recording view, in call order. The lambdas below capture nothing, so they
// need a log at file level; the tests share it, and SetUp empties it.
std::vector<std::string> Told;

void Note(const char *what, const char *name)
{
    Told.push_back(std::string(what) + " " + name);
}

// The old group is passed apart from the buddy, since after a move buddy->Group already names the
// new one. Both names are read during the call, so both records must still be alive then, on a
// removal too.
void NoteFrom(const char *what, const Buddy *buddy, const Group *from)
{
    Told.push_back(std::string(what) + " " + buddy->Name + " from " + from->Name);
}

// Filled by position, so the order must follow the members of ModelView. Three entries take just a
// Group: swapping two of them would still compile, and only the texts in Told would show it.
const ModelView RECORDING_VIEW = {
    [](Group *group) { Note("group added", group->Name); },
    [](Buddy *buddy) { Note("buddy added", buddy->Name); },
    [](Buddy *buddy, Group *from) { NoteFrom("buddy removed", buddy, from); },
    [](Group *group) { Note("group removed", group->Name); },
    [](Buddy *buddy, Group *from) { NoteFrom("buddy moved", buddy, from); },
    [](Group *group) { Note("label", group->Name); },
    [](Buddy *buddy) { Note(buddy->Online ? "online" : "offline", buddy->Name); },
};

class BuddyRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No view is installed yet, so adding the two groups leaves Told empty. Friends becomes
        // Groups.Head, which the tests that pass a null group rely on.
        Told.clear();
        ASSERT_TRUE(AddGroup("Friends"));
        ASSERT_TRUE(AddGroup("Guild"));
    }
    void TearDown() override
    {
        // The view is taken off first, so nothing the release does can reach it, and the next
        // SetUp adds its groups unrecorded.
        SetModelView(nullptr);
        ReleaseAllGroups();
    }
    // Matches the exact case and gives null for an unknown name. AddBuddy takes a null group as
    // the first one, so a mistyped name here would quietly test the wrong group.
    static Group *GroupNamed(const char *name)
    {
        for (ListNode<Group> *node = Groups.Head; node; node = node->Next)
            if (strcmp(node->Item->Name, name) == 0)
                return node->Item;
        return nullptr;
    }
    // GroupLabel hands over a string that the caller must free, so it is copied first. A null
    // label becomes "(null)" because a std::string can't be built from a null pointer; freeing
    // null does nothing.
    static std::string Label(const Group *group)
    {
        char *label = GroupLabel(group);
        std::string text = label ? label : "(null)";
        free(label);
        return text;
    }
};

TEST_F(BuddyRules, ANameTakenInAnyGroupIsRefusedIgnoringOnlyTheCaseOfAsciiLetters)
{
    ASSERT_TRUE(AddBuddy("Some|Player", GroupNamed("Guild")));
    struct Case {
        const char *Name;
        bool Added;
    };
    // The rows build on each other. The first two clash with the buddy in Guild although they are
    // meant for Friends; the trailing space makes a different name. C9 and E9 are not folded
    // together, so both are added, and the last row then differs from the fourth only in ASCII
    // letters and is refused.
    const Case cases[] = {
        {"some player", false}, {"SOME|PLAYER", false}, {"Some Player ", true},
        {"\xC9ric", true}, {"\xE9ric", true}, {"\xC9RIC", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AddBuddy(c.Name, GroupNamed("Friends")), c.Added) << c.Name;
    EXPECT_EQ(GroupNamed("Friends")->Buddies.Count, 3u);

    EXPECT_FALSE(AddGroup("FRIENDS"));
    EXPECT_FALSE(AddGroup(""));
    EXPECT_TRUE(AddGroup("Fri\xE9nds"));
    // The two groups of SetUp and the one with the E9 byte; the refused names left nothing behind.
    EXPECT_EQ(Groups.Count, 3u);
}

TEST_F(BuddyRules, ANewBuddyIsStoredWithSpacesInTheFirstGroupUnlessOneIsGiven)
{
    ASSERT_TRUE(AddBuddy("Dread|Pirate|Roberts", nullptr));
    Buddy *buddy = FindBuddy("dread pirate roberts");
    ASSERT_NE(buddy, nullptr);
    EXPECT_STREQ(buddy->Name, "Dread Pirate Roberts");
    EXPECT_EQ(buddy->Group, Groups.Head->Item);

    // An empty name adds nothing and is no failure; without any group nothing can be added.
    EXPECT_TRUE(AddBuddy("", nullptr));
    EXPECT_EQ(Groups.Head->Item->Buddies.Count, 1u);
    // This leaves buddy dangling, so the lookups after it go by name. TearDown releases again,
    // which has to work on an empty list.
    ReleaseAllGroups();
    EXPECT_FALSE(AddBuddy("Quill", nullptr));
    EXPECT_EQ(FindBuddy("Quill"), nullptr);
}

TEST_F(BuddyRules, NamesAreCutToWhatTheDataFileReadsBack)
{
    std::string longName(DATA_STRING_LIMIT + 10, 'a');
    ASSERT_TRUE(AddGroup(longName.c_str()));
    ASSERT_TRUE(AddBuddy(longName.c_str(), nullptr));
    // A new group goes to the end of the list, while the buddy added without a group went to the
    // head. The limit counts characters without the zero byte.
    EXPECT_EQ(strlen(Groups.Tail->Item->Name), DATA_STRING_LIMIT);
    EXPECT_EQ(strlen(Groups.Head->Item->Buddies.Head->Item->Name), DATA_STRING_LIMIT);
}

TEST_F(BuddyRules, ARenameIsRefusedForAnotherGroupsNameAndCutToTheFileLimit)
{
    SetModelView(&RECORDING_VIEW);
    Group *friends = GroupNamed("Friends");
    EXPECT_EQ(RenameGroup(friends, "guild"), RENAME_TAKEN);
    EXPECT_STREQ(friends->Name, "Friends");
    // Its own name in another case is no clash.
    EXPECT_EQ(RenameGroup(friends, "FRIENDS"), RENAME_DONE);
    EXPECT_STREQ(friends->Name, "FRIENDS");
    std::string longName(DATA_STRING_LIMIT + 1, 'b');
    EXPECT_EQ(RenameGroup(friends, longName.c_str()), RENAME_DONE);
    EXPECT_EQ(strlen(friends->Name), DATA_STRING_LIMIT);
    // Two lines for three renames: the refused one tells the view nothing. The second line carries
    // the cut name, so the name is stored before the view is called.
    const std::vector<std::string> expected = {"label FRIENDS", "label " + longName.substr(0, DATA_STRING_LIMIT)};
    EXPECT_EQ(Told, expected);

    // A note handed over becomes the buddy's and is freed with it (the sanitizer's leak check sees the rest).
    ASSERT_TRUE(AddBuddy("Ann", friends));
    Buddy *ann = FindBuddy("Ann");
    SetBuddyNote(ann, strdup("first"));
    SetBuddyNote(ann, strdup("second"));
    EXPECT_STREQ(ann->Note, "second");
    SetBuddyNote(ann, nullptr);
    EXPECT_EQ(ann->Note, nullptr);
    // Leaves a note set on purpose, so that the release in TearDown has one to free.
    SetBuddyNote(ann, strdup("kept"));
}

TEST_F(BuddyRules, OnlineCountsFollowStatusMovesAndRemovals)
{
    Group *friends = GroupNamed("Friends");
    Group *guild = GroupNamed("Guild");
    for (const char *name : {"Ann", "Bob", "Cy"})
        ASSERT_TRUE(AddBuddy(name, friends));
    SetBuddyOnline(FindBuddy("Ann"), 1);
    SetBuddyOnline(FindBuddy("Bob"), 1);
    // Setting the same status again must not count Bob twice: the label stays at 2 of 3.
    SetBuddyOnline(FindBuddy("Bob"), 1);
    EXPECT_EQ(Label(friends), "Friends (2/3)");

    // An online buddy takes its count along: Friends goes from 2/3 to 1/2 and Guild from 0/0 to
    // 1/1.
    MoveBuddy(FindBuddy("Ann"), guild);
    EXPECT_EQ(Label(friends), "Friends (1/2)");
    EXPECT_EQ(Label(guild), "Guild (1/1)");
    EXPECT_EQ(FindBuddy("Ann")->Group, guild);
    // A move within its own group puts the buddy last and keeps the counts.
    MoveBuddy(FindBuddy("Bob"), friends);
    EXPECT_STREQ(friends->Buddies.Tail->Item->Name, "Bob");
    EXPECT_EQ(Label(friends), "Friends (1/2)");

    // Removing an online buddy lowers both numbers, from 1/2 to 0/1 with only Cy left. Ann going
    // offline lowers just the first one in Guild.
    RemoveBuddy(FindBuddy("Bob"));
    SetBuddyOnline(FindBuddy("Ann"), 0);
    EXPECT_EQ(Label(friends), "Friends (0/1)");
    EXPECT_EQ(Label(guild), "Guild (0/1)");
    // The group takes its buddies with it, so Ann can no longer be found and the guild pointer
    // must not be used after this.
    RemoveGroup(guild);
    EXPECT_EQ(FindBuddy("Ann"), nullptr);
    EXPECT_EQ(Groups.Count, 1u);
}

TEST_F(BuddyRules, TheInstalledViewIsToldOfEachChangeAfterTheRecordsChanged)
{
    SetModelView(&RECORDING_VIEW);
    Group *friends = GroupNamed("Friends");
    ASSERT_TRUE(AddBuddy("Ann", friends));
    SetBuddyOnline(FindBuddy("Ann"), 1);
    SetBuddyOnline(FindBuddy("Ann"), 1);
    MoveBuddy(FindBuddy("Ann"), GroupNamed("Guild"));
    RefreshGroupLabel(friends);
    ASSERT_TRUE(AddGroup("Else"));
    RemoveBuddy(FindBuddy("Ann"));
    RemoveGroup(GroupNamed("Else"));
    // The whole log is compared, so it also shows what is not sent: the second, unchanged online
    // status has no line, and no label line follows the add or the status change.
    const std::vector<std::string> expected = {
        "buddy added Ann", "online Ann", "buddy moved Ann from Friends", "label Friends",
        "group added Else", "buddy removed Ann from Guild", "group removed Else",
    };
    EXPECT_EQ(Told, expected);
}

} // namespace
