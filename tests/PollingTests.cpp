// Online polling: when checks go out and about whom, which answers count, and what a log-on or log-off changes
// in the records, the tree, the game client and an open IM window.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "BuddyListFixture.h"
#include "ImFixture.h"
#include "harness/Harness.h"

using namespace buddies;
using namespace harness;

namespace {

class PollingTest : public ModuleTest {
protected:
    void Start(const std::vector<GroupRow> &groups, uint32_t flagsOn = 0, uint32_t flagsOff = 0,
               int16_t nameDelay = 1000, uint32_t cycleDelay = 5000)
    {
        DataFixture fixture;
        fixture.Groups = groups;
        fixture.FlagsOn = flagsOn;
        fixture.FlagsOff = flagsOff;
        fixture.NameDelayMs = nameDelay;
        fixture.CycleDelayMs = cycleDelay;
        PutDataFile(host, fixture);
        ASSERT_TRUE(host.Load());
    }

    // The players of the checks sent since index from.
    std::vector<std::string> ChecksSince(size_t from) const
    {
        std::vector<std::string> names;
        for (size_t i = from; i < host.Sent().size(); ++i)
            names.push_back(CheckedName(host.Sent()[i].Bytes));
        return names;
    }

    EventResult Reply(const std::string &name, uint8_t status, uint8_t hide = 0)
    {
        HostEventRecord record = {};
        strncpy(record.Name, name.c_str(), sizeof record.Name - 1);
        record.Text[0] = static_cast<char>(status);
        return host.RaiseRecord(HM_ONLINE_REPLY, record, hide);
    }

    // The last interval POLL_TIMER was set to.
    UINT LastArm()
    {
        const std::vector<TimerCall> &calls = host.Clock().Calls();
        for (auto call = calls.rbegin(); call != calls.rend(); ++call)
            if (call->Set && call->Id == POLL_TIMER && call->Window == host.HostWindow())
                return call->Requested;
        return 0;
    }

    // Each item as "label #image", indented by depth; the list is opened for the look when it is closed.
    std::vector<std::string> Tree()
    {
        bool closed = !ListWindow();
        if (closed)
            host.Beckon();
        std::vector<std::string> shown;
        for (const TreeItem &item : TreeItems(ListTree())) {
            EXPECT_EQ(item.SelectedImage, item.Image) << item.Text;
            shown.push_back(std::string(item.Depth * 2, ' ') + item.Text + " #" + std::to_string(item.Image));
        }
        if (closed)
            host.Beckon();
        return shown;
    }
};

// ---- When checks go out ----

using Check = std::pair<uint64_t, std::string>; // virtual ms, player
using Arm = std::pair<uint64_t, UINT>;          // virtual ms, interval

struct TimelineCase {
    const char *Title;
    std::vector<GroupRow> Groups;
    bool Connected;
    bool Answered; // every check answered at once
    uint64_t Until;
    std::vector<Check> Checks;
    std::vector<Arm> Arms; // compared only when given
    std::string Silent = {}; // a player the host never answers about, though Answered
};

class PollingTimeline : public PollingTest, public ::testing::WithParamInterface<TimelineCase> {};

TEST_P(PollingTimeline, ChecksGoOutAtTheirTimes)
{
    const TimelineCase &test = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(test.Groups));
    if (test.Connected)
        host.Connect();
    host.Clock().ClearCalls();

    std::vector<Check> checks;
    size_t next = 0;
    host.Activate(true);
    for (;;) {
        for (; next < host.Sent().size(); ++next) {
            const SentBytes &sent = host.Sent()[next];
            EXPECT_EQ(sent.Connection, TEST_CONNECTION);
            EXPECT_EQ(sent.Count, sent.Bytes.size());
            EXPECT_EQ(sent.Reserved, 0u);
            checks.push_back({host.Clock().Now(), CheckedName(sent.Bytes)});
            if (test.Answered && checks.back().second != test.Silent)
                host.OnlineReply(checks.back().second, false);
        }
        const VirtualTimer *timer = host.HostTimer(POLL_TIMER);
        ASSERT_NE(timer, nullptr) << "polling stopped at " << host.Clock().Now();
        if (timer->Due > test.Until)
            break;
        host.Advance(timer->Due - host.Clock().Now());
    }

    EXPECT_EQ(checks, test.Checks);
    if (!test.Arms.empty()) {
        std::vector<Arm> arms;
        for (const TimerCall &call : host.Clock().Calls())
            if (call.Set && call.Id == POLL_TIMER)
                arms.push_back({call.At, call.Requested});
        EXPECT_EQ(arms, test.Arms);
    }
}

const GroupRow FIRST = {"First", {{"Big Bear"}, {"Ann"}}};
const GroupRow SECOND = {"Second", {{"Cid"}, {"Dee"}}};
const GroupRow DISABLED = {"Off", {{"Xav"}, {"Yul"}}, true, false};
const std::vector<Arm> IDLE = {{0, 5000}, {5000, 5000}, {10000, 5000}, {15000, 5000}};

INSTANTIATE_TEST_SUITE_P(
    Polling, PollingTimeline,
    ::testing::Values(
        TimelineCase{"TwoGroupsAnsweredAtOnce", {FIRST, SECOND}, true, true, 14000,
                     {{0, "Big|Bear"}, {1000, "Ann"}, {7000, "Cid"}, {8000, "Dee"}, {14000, "Big|Bear"}}, {}},
        TimelineCase{"ADisabledGroupCostsOneCycleDelay", {FIRST, DISABLED, SECOND}, true, true, 19000,
                     {{0, "Big|Bear"}, {1000, "Ann"}, {12000, "Cid"}, {13000, "Dee"}, {19000, "Big|Bear"}}, {}},
        TimelineCase{"NoAnswerAsksTheSameBuddyAgain", {FIRST, SECOND}, true, false, 10000,
                     {{0, "Big|Bear"}, {5000, "Big|Bear"}, {10000, "Big|Bear"}}, {}},
        // The fourth step passes the unanswered buddy; the next round asks about it afresh.
        TimelineCase{"ThreeUnansweredChecksMoveOn",
                     {FIRST, SECOND},
                     true,
                     true,
                     28000,
                     {{0, "Big|Bear"},
                      {5000, "Big|Bear"},
                      {10000, "Big|Bear"},
                      {15000, "Ann"},
                      {21000, "Cid"},
                      {22000, "Dee"},
                      {28000, "Big|Bear"}},
                     {},
                     "Big|Bear"},
        // The last buddy of a group passed: the step that passes it is a group boundary.
        TimelineCase{"AnUnansweredLastBuddyEndsTheGroup",
                     {FIRST, SECOND},
                     true,
                     true,
                     22000,
                     {{0, "Big|Bear"}, {1000, "Ann"}, {6000, "Ann"}, {11000, "Ann"}, {21000, "Cid"}, {22000, "Dee"}},
                     {},
                     "Ann"},
        TimelineCase{"NotConnectedIdles", {FIRST}, false, true, 15000, {}, IDLE},
        TimelineCase{"NoGroupsIdles", {}, true, true, 15000, {}, IDLE}),
    [](const ::testing::TestParamInfo<TimelineCase> &info) { return info.param.Title; });

TEST_F(PollingTest, TheCheckIsTheNameInGameForm)
{
    ASSERT_NO_FATAL_FAILURE(Start({FIRST}));
    host.Connect();
    host.Activate(true);
    ASSERT_EQ(host.Sent().size(), 1u);
    EXPECT_EQ(host.Sent()[0].Bytes, std::string("onln Big|Bear\n"));
    EXPECT_EQ(host.Sent()[0].Count, 14u);
    // The stored name keeps its space.
    host.Beckon();
    EXPECT_STREQ(BuddyNamed("Big Bear")->Name, "Big Bear");
}

TEST_F(PollingTest, SwitchedOffWithACheckOutstandingThenOnAgainResumesAtTheSameBuddy)
{
    ASSERT_NO_FATAL_FAILURE(Start({FIRST}));
    host.Beckon();
    host.Connect();
    host.Activate(true);
    host.OnlineReply("Big|Bear", false);
    host.Advance(1000);
    ASSERT_EQ(ChecksSince(0), (std::vector<std::string>{"Big|Bear", "Ann"}));

    host.Activate(false);
    EXPECT_EQ(host.HostTimer(POLL_TIMER), nullptr);
    host.OnlineReply("Ann", true);
    EXPECT_FALSE(BuddyNamed("Ann")->Online);
    EXPECT_TRUE(host.Printed().empty());
    host.Advance(30000);
    EXPECT_EQ(host.Sent().size(), 2u);

    host.Activate(true);
    EXPECT_EQ(ChecksSince(2), (std::vector<std::string>{"Ann"}));
}

// A buddy the server stops answering about, or answers about spelled otherwise, is passed after three checks
// and keeps the status it had; the checks of the others go on.
TEST_F(PollingTest, AnUnansweredBuddyKeepsItsStatusAndTheOthersAreStillAsked)
{
    ASSERT_NO_FATAL_FAILURE(Start({FIRST}));
    host.Beckon();
    host.Connect();
    host.Activate(true);
    host.OnlineReply("Big|Bear", true);
    host.Advance(1000);
    host.OnlineReply("Ann", false);
    host.Advance(1000 + 5000); // the group's end, then the wrap-around
    ASSERT_EQ(ChecksSince(0), (std::vector<std::string>{"Big|Bear", "Ann", "Big|Bear"}));
    host.ClearRecords();

    for (int check = 0; check < 3; ++check) {
        Reply("Big|Bearx", 0);
        host.Advance(5000);
    }
    EXPECT_EQ(ChecksSince(0), (std::vector<std::string>{"Big|Bear", "Big|Bear", "Ann"}));
    host.OnlineReply("Ann", true);
    EXPECT_EQ(BuddyNamed("Big Bear")->Online, 1);
    EXPECT_EQ(Tree(), (std::vector<std::string>{"First (2/2) #2", "  Ann #0", "  Big Bear #0"}));
    EXPECT_EQ(host.Printed(), (std::vector<std::string>{"\n(<> Ann is logged on.\n"}));
    // A late answer about the passed buddy is not awaited any more.
    host.OnlineReply("Big|Bear", false);
    EXPECT_EQ(BuddyNamed("Big Bear")->Online, 1);
}

// A POLL_TIMER message already on its way when the module is switched off arrives and changes nothing.
TEST_F(PollingTest, AStaleTimerAfterSwitchingOffSendsAndArmsNothing)
{
    ASSERT_NO_FATAL_FAILURE(Start({FIRST}));
    host.Connect();
    host.Activate(true);
    ASSERT_EQ(host.Sent().size(), 1u);
    host.Activate(false);
    host.Clock().ClearCalls();

    host.Pump(WM_TIMER, POLL_TIMER, 0);
    host.Advance(60000);
    EXPECT_EQ(host.Sent().size(), 1u);
    EXPECT_EQ(host.HostTimer(POLL_TIMER), nullptr);
    for (const TimerCall &call : host.Clock().Calls())
        EXPECT_FALSE(call.Set && call.Id == POLL_TIMER) << "armed at " << call.At;
}

// Values a settings dialog may let through never stop the cycle.
struct DelayCase {
    const char *Title;
    int16_t NameDelay;
    uint32_t CycleDelay;
    UINT NameArm;
    UINT CycleArm;
};

class PollingDelays : public PollingTest, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(PollingDelays, AreArmedAsPositiveIntervals)
{
    const DelayCase &test = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start({{"Solo", {{"Big Bear"}}}}, 0, 0, test.NameDelay, test.CycleDelay));
    host.Connect();
    host.Activate(true);
    host.OnlineReply("Big|Bear", false);
    EXPECT_EQ(LastArm(), test.NameArm);
    host.Advance(test.NameArm);
    EXPECT_EQ(LastArm(), test.CycleArm);
    host.Advance(std::max<UINT>(test.CycleArm, USER_TIMER_MINIMUM));
    EXPECT_EQ(ChecksSince(0), (std::vector<std::string>{"Big|Bear", "Big|Bear"}));
}

INSTANTIATE_TEST_SUITE_P(Polling, PollingDelays,
                         ::testing::Values(DelayCase{"AsStored", 1200, 3000, 1200, 3000},
                                           DelayCase{"NegativeNameDelay", -300, 3000, 750, 3000},
                                           DelayCase{"LowestNameDelay", -32768, 3000, 750, 3000},
                                           DelayCase{"ZeroCycleDelay", 1200, 0, 1200, USER_TIMER_MINIMUM}),
                         [](const ::testing::TestParamInfo<DelayCase> &info) { return info.param.Title; });

// ---- Which answers count ----

struct MatchCase {
    const char *Title;
    const char *Name;
    uint8_t Status;
    uint8_t Hide;
    bool Disconnected;
    bool Matched;
};

class ReplyMatching : public PollingTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(ReplyMatching, OnlyTheAwaitedBuddysAnswerCounts)
{
    const MatchCase &test = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start({FIRST}));
    host.Beckon();
    host.Connect();
    host.Activate(true);
    host.Advance(3000); // the answer comes three seconds after the check
    if (test.Disconnected)
        host.Disconnect();

    EXPECT_EQ(Reply(test.Name, test.Status, test.Hide).Hide, test.Hide);

    Buddy *bear = BuddyNamed("Big Bear");
    EXPECT_EQ(bear->Online, test.Matched ? 1 : 0);
    EXPECT_EQ(bear->LastReply, test.Matched ? static_cast<uint32_t>(host.Clock().CalendarSeconds()) : 0u);
    EXPECT_EQ(RootLabels(), (std::vector<std::string>{test.Matched ? "First (1/2)" : "First (0/2)"}));
    // A counted answer moves on to the next buddy after the name delay; otherwise the same buddy is asked again
    // once the wait for the answer is over.
    host.Advance(1000);
    EXPECT_EQ(ChecksSince(1), test.Matched ? std::vector<std::string>{"Ann"} : std::vector<std::string>{});
    if (!test.Matched && !test.Disconnected) {
        host.Advance(1000);
        EXPECT_EQ(ChecksSince(1), (std::vector<std::string>{"Big|Bear"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Polling, ReplyMatching,
                         ::testing::Values(MatchCase{"SameSpelling", "Big|Bear", 1, 0, false, true},
                                           MatchCase{"OtherLetterCase", "bIG|bEAR", 1, 0, false, true},
                                           MatchCase{"AnyNonzeroStatusIsOnline", "Big|Bear", 0x80, 0, false, true},
                                           MatchCase{"LongerName", "Big|Bearx", 1, 0, false, false},
                                           MatchCase{"ShorterName", "Big|Bea", 1, 0, false, false},
                                           MatchCase{"SpaceForBar", "Big Bear", 1, 0, false, false},
                                           MatchCase{"AlreadyHidden", "Big|Bear", 1, 1, false, false},
                                           MatchCase{"NotConnected", "Big|Bear", 1, 0, true, false}),
                         [](const ::testing::TestParamInfo<MatchCase> &info) { return info.param.Title; });

TEST_F(PollingTest, AnUnchangedStatusChangesOnlyLastReplyAndAnAnswerPastTheEndIsIgnored)
{
    ASSERT_NO_FATAL_FAILURE(Start({{"Solo", {{"Big Bear"}}}}));
    host.Beckon();
    host.Connect();
    host.Activate(true);
    Reply("Big|Bear", 2);
    ASSERT_EQ(RootLabels(), (std::vector<std::string>{"Solo (1/1)"}));
    host.Advance(6000); // the group's end, then the wrap-around
    ASSERT_EQ(ChecksSince(1), (std::vector<std::string>{"Big|Bear"}));
    host.ClearRecords();

    // Online as a 1 this time: the same status as the 2 before.
    Reply("Big|Bear", 1);
    Buddy *bear = BuddyNamed("Big Bear");
    EXPECT_EQ(bear->LastReply, static_cast<uint32_t>(host.Clock().CalendarSeconds()));
    EXPECT_EQ(bear->Online, 1);
    EXPECT_EQ(Tree(), (std::vector<std::string>{"Solo (1/1) #2", "  Big Bear #0"}));
    EXPECT_TRUE(host.Printed().empty());
    EXPECT_EQ(LastArm(), 1000u);

    // The only buddy has been answered for: nothing is awaited until the next step.
    Reply("Big|Bear", 0);
    EXPECT_EQ(bear->Online, 1);
    EXPECT_EQ(RootLabels(), (std::vector<std::string>{"Solo (1/1)"}));
    EXPECT_TRUE(host.Printed().empty());
}

// ---- What a log-on and a log-off change ----

struct StatusCase {
    const char *Title;
    uint32_t FlagsOn;
    uint32_t FlagsOff;
    bool ListOpen;
    std::vector<std::string> Before, LoggedOn, LoggedOff;
    std::vector<std::string> Printed;
};

class StatusChange : public PollingTest, public ::testing::WithParamInterface<StatusCase> {
protected:
    // The item the module keeps for the buddy is the item the tree shows for it, or null when none is shown.
    void ExpectTreeItemFollows()
    {
        if (!ListWindow())
            return;
        EXPECT_EQ(TreeItemOf(BuddyNamed("Big Bear")), FindTreeItem(ListTree(), "Big Bear", 1).Handle);
    }
};

TEST_P(StatusChange, ReachesTheTreeTheClientAndTheImWindow)
{
    const StatusCase &test = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start({{"Friends", {{"Ann"}, {"Big Bear"}}}}, test.FlagsOn, test.FlagsOff));
    if (test.ListOpen)
        host.Beckon();
    host.Connect();
    host.OwnName("Me");
    host.Activate(true);
    host.Command(CMD_OPEN_IM, "big|bear");
    std::vector<HWND> ims = ims::ImWindows();
    ASSERT_EQ(ims.size(), 1u);
    EXPECT_EQ(Tree(), test.Before);

    host.OnlineReply("Ann", false);
    host.Advance(1000);
    ASSERT_EQ(ChecksSince(0), (std::vector<std::string>{"Ann", "Big|Bear"}));
    host.OnlineReply("Big|Bear", true);
    EXPECT_EQ(Tree(), test.LoggedOn);
    ExpectTreeItemFollows();
    EXPECT_EQ(ims::HistoryOf(ims[0]), "<> The user has logged on.");

    // Round the cycle to Big Bear again, who is gone now; the answer spells the name its own way.
    host.Advance(1000 + 5000);
    host.OnlineReply("Ann", false);
    host.Advance(1000);
    ASSERT_EQ(ChecksSince(2), (std::vector<std::string>{"Ann", "Big|Bear"}));
    host.OnlineReply("big|BEAR", false);
    EXPECT_EQ(Tree(), test.LoggedOff);
    ExpectTreeItemFollows();
    EXPECT_EQ(ims::HistoryOf(ims[0]), "<> The user has logged on.\r\r\n<> The user has logged off.");

    EXPECT_EQ(host.Printed(), test.Printed);
}

const std::vector<std::string> NOTICES = {"\n(<> Big|Bear is logged on.\n", "\n(<> big|BEAR has logged off.\n"};
const std::vector<std::string> BOTH_OFFLINE = {"Friends (0/2) #2", "  Ann #1", "  Big Bear #1"};
const std::vector<std::string> BEAR_ON_TOP = {"Friends (1/2) #2", "  Big Bear #0", "  Ann #1"};

INSTANTIATE_TEST_SUITE_P(
    Polling, StatusChange,
    ::testing::Values(
        StatusCase{"SortedByStatus", 0, 0, true, BOTH_OFFLINE, BEAR_ON_TOP, BOTH_OFFLINE, NOTICES},
        StatusCase{"SortedByName",
                   0,
                   SETTING_SORT_BY_STATUS,
                   true,
                   BOTH_OFFLINE,
                   {"Friends (1/2) #2", "  Ann #1", "  Big Bear #0"},
                   BOTH_OFFLINE,
                   NOTICES},
        StatusCase{"OfflineHidden",
                   SETTING_HIDE_OFFLINE_BUDDIES,
                   0,
                   true,
                   {"Friends (0/2) #2"},
                   {"Friends (1/2) #2", "  Big Bear #0"},
                   {"Friends (0/2) #2"},
                   NOTICES},
        StatusCase{"ListClosedNoNotifications", 0, SETTING_ONLINE_NOTIFICATIONS, false, BOTH_OFFLINE, BEAR_ON_TOP,
                   BOTH_OFFLINE, {}}),
    [](const ::testing::TestParamInfo<StatusCase> &info) { return info.param.Title; });

} // namespace
