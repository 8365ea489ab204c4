// The buddy tree worked with the mouse: dragging buddies between groups and how every drag ends, double-clicks,
// and the buddy and group context menus with their commands.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "BuddyListFixture.h"
#include "harness/Harness.h"
#include "harness/ImportPatch.h"
#include "res/resource.h"

using namespace buddies;

namespace {


// Friends (2/5) with Some Player online, Family (1/3), and an empty disabled Guild.
const std::vector<GroupRow> PEOPLE = {{"Friends", {{"Ann"}, {"Bob"}, {"Cid"}, {"Dee"}, {"Some Player"}}},
                                      {"Family", {{"Gus"}, {"Hal"}, {"Ivy"}}},
                                      {"Guild", {}, true, false}};
// These names decide the counts in the group labels: Bob and Some Player give "Friends (2/5)", Hal
// gives "Family (1/3)". Tests look groups up by those labels, so a change here means changing the
// labels throughout.
const std::vector<std::string> ONLINE = {"Bob", "Some Player", "Hal"};

// Shared ground for the tree tests. A test calls Open, or does the same steps itself, before it
// uses the helpers, since they all work on the tree handle set there.
class BuddyTree : public harness::ModuleTest {
protected:
    // Loads the people, opens the list tall enough to leave empty space below the items, and brings the online
    // ones online by answering the module's checks (which switches it on and connects it).
    void Open(const char *logDirectory = nullptr)
    {
        // The list is 660 pixels tall, so its eleven items (three groups and eight buddies) end
        // well above the point Empty() returns.
        static const RECT rect = {40, 40, 340, 700};
        DataFixture fixture;
        fixture.Groups = PEOPLE;
        fixture.Rect = &rect;
        fixture.LogDirectory = logDirectory;
        PutDataFile(host, fixture);
        ASSERT_TRUE(host.Load());
        host.Beckon();
        ASSERT_NE(ListWindow(), nullptr);
        ASSERT_NO_FATAL_FAILURE(SetOnline(host, ONLINE));
        tree = ListTree();
        // Loading and the online checks leave records of their own; dropping them lets a test
        // expect exact counts from here on.
        host.ClearRecords();
    }
    // Clears the records last, so that whatever switching off and disconnecting cause is not
    // counted as the test's own.
    void SwitchOffAndDisconnect()
    {
        host.Activate(false);
        host.Disconnect();
        host.ClearRecords();
    }

    // Null when no item has the label. A group's label contains its counts, so "Friends (2/5)"
    // stops matching as soon as a buddy is moved, deleted or changes state.
    HTREEITEM Handle(const std::string &label) { return harness::FindTreeItem(tree, label).Handle; }
    // A missing label fails the test but does not stop it, because a function returning a value
    // cannot use ASSERT.
    POINT At(const std::string &label)
    {
        HTREEITEM item = Handle(label);
        EXPECT_NE(item, nullptr) << label;
        return harness::TreeItemPoint(tree, item);
    }
    // Below the last item.
    POINT Empty() { return {40, harness::ClientRect(tree).bottom - 10}; }
    // The items drawn as drop targets.
    std::string Highlighted()
    {
        // Joins all highlighted labels, so comparing with one label also proves that no second
        // item is still lit; an empty string means none is.
        std::string labels;
        for (const harness::TreeItem &item : harness::TreeItems(tree))
            if (TreeView_GetItemState(tree, item.Handle, TVIS_DROPHILITED) & TVIS_DROPHILITED)
                labels += (labels.empty() ? "" : ", ") + item.Text;
        return labels;
    }
    // The group's buddies in list order: the order of online checks and of the data file.
    std::vector<std::string> ListOrder(const std::string &groupLabel)
    {
        // Walks the module's own linked list instead of the tree, whose order differs. An unknown
        // label gives an empty result, the same as an empty group.
        std::vector<std::string> names;
        if (Group *group = GroupOf(groupLabel))
            for (ListNode<Buddy> *node = group->Buddies.Head; node; node = node->Next)
                names.push_back(node->Item->Name);
        return names;
    }
    // Contains an ASSERT, which ends just this function; callers wrap it in
    // ASSERT_NO_FATAL_FAILURE so that they stop too.
    void StartDrag(const std::string &label)
    {
        POINT from = At(label);
        // Moving 30 pixels with the button down goes past the system's small drag threshold, which
        // is what makes the tree view report a drag.
        harness::TreeStartDrag(tree, from, {from.x, from.y + 30});
        // The tree holding the mouse capture is the sign that a drag is running. GetCapture sees
        // windows of the calling thread alone, so this relies on the tree living on the test's
        // thread.
        ASSERT_EQ(GetCapture(), tree) << "no drag started on " << label;
    }
    std::vector<HWND> ImWindows() { return harness::TopLevelWindows("TL_IMClass"); }

    // Null until the list is open. It goes stale when the list closes, and has to be fetched again
    // after reopening.
    HWND tree = nullptr;
};

// ---- Dragging ----

struct DragStep {
    std::string Over; // the label the mouse moves over; empty for the space below the items
    // What Highlighted() must return after the move. Over a buddy it is the group that lights up:
    // "Gus" gives "Family (1/3)".
    std::string Highlighted;
};

// One drag and the state it must leave, both as the tree shows it and as the module's lists hold
// it.
struct DragCase {
    const char *Title;
    std::string Dragged;
    std::vector<DragStep> Steps; // released where the last step is
    // Family must stay first and Friends second, because the test reads the two groups by these
    // positions.
    std::vector<std::string> Roots;
    // Tree order: online buddies come before offline ones, each part by name.
    std::vector<std::string> FriendsShown, FamilyShown;
    // List order, which dragging changes differently: the dropped buddy goes to the end of the
    // list whatever his name or state.
    std::vector<std::string> FriendsOrder, FamilyOrder;
};

class Drag : public BuddyTree, public ::testing::WithParamInterface<DragCase> {};

TEST_P(Drag, MovesTheBuddyToTheHighlightedGroup)
{
    const DragCase &test = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(StartDrag(test.Dragged));
    for (const DragStep &step : test.Steps) {
        // The point is worked out afresh for each step, from where the item is at that moment.
        harness::TreeMouseMove(tree, step.Over.empty() ? Empty() : At(step.Over));
        EXPECT_EQ(Highlighted(), step.Highlighted) << "over " << step.Over;
    }
    // The button goes up at the point of the last move, so the group highlighted by then is the
    // one that receives the buddy.
    const std::string &last = test.Steps.back().Over;
    harness::TreeButtonUp(tree, last.empty() ? Empty() : At(last));

    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(Highlighted(), "");
    EXPECT_EQ(RootLabels(), test.Roots);
    EXPECT_EQ(BuddyLabels(test.Roots[1]), test.FriendsShown);
    EXPECT_EQ(BuddyLabels(test.Roots[0]), test.FamilyShown);
    EXPECT_EQ(ListOrder(test.Roots[1]), test.FriendsOrder);
    EXPECT_EQ(ListOrder(test.Roots[0]), test.FamilyOrder);
    harness::TreeItem moved = harness::FindTreeItem(tree, test.Dragged, 1);
    ASSERT_NE(moved.Handle, nullptr);
    // The item's parameter holds the Buddy pointer. The checks below follow the links the other
    // way, from the buddy and his group back to their items, since a move that recreates the item
    // must update them.
    Buddy *buddy = reinterpret_cast<Buddy *>(moved.Param);
    EXPECT_EQ(TreeItemOf(buddy), moved.Handle);
    EXPECT_EQ(TreeItemOf(buddy->Group), TreeView_GetParent(tree, moved.Handle));
    // Buddies use image 0 when online and 1 when offline.
    EXPECT_EQ(moved.Image, buddy->Online ? 0 : 1);
    EXPECT_FALSE(moved.Bold);
}

// The online buddies Bob and Some Player come first, then the offline ones; the list itself keeps
// the order of PEOPLE.
const std::vector<std::string> FRIENDS_SHOWN = {"Bob", "Some Player", "Ann", "Cid", "Dee"};
const std::vector<std::string> FRIENDS_ORDER = {"Ann", "Bob", "Cid", "Dee", "Some Player"};
const std::vector<std::string> FAMILY_SHOWN = {"Hal", "Gus", "Ivy"};
const std::vector<std::string> FAMILY_ORDER = {"Gus", "Hal", "Ivy"};

// Dropping the online Some Player on Gus turns Friends (2/5) into (1/4) and Family (1/3) into
// (2/4); he is shown after Hal and before the offline Gus, yet is last in the list. Offline Ann
// changes just the totals: (2/4) and (1/4). Empty space keeps the highlight of the group passed
// before it, so releasing there still moves; with no group passed, nothing moves. Bob dropped on
// his own group looks unchanged in the tree but goes to the end of the list.
INSTANTIATE_TEST_SUITE_P(
    BuddyList, Drag,
    ::testing::Values(
        DragCase{"OntoABuddyOfAnotherGroup",
                 "Some Player",
                 {{"Ann", "Friends (2/5)"}, {"Gus", "Family (1/3)"}},
                 {"Family (2/4)", "Friends (1/4)", "Guild (0/0)"},
                 {"Bob", "Ann", "Cid", "Dee"},
                 {"Hal", "Some Player", "Gus", "Ivy"},
                 {"Ann", "Bob", "Cid", "Dee"},
                 {"Gus", "Hal", "Ivy", "Some Player"}},
        DragCase{"OfflineBuddyOntoAGroup",
                 "Ann",
                 {{"Family (1/3)", "Family (1/3)"}},
                 {"Family (1/4)", "Friends (2/4)", "Guild (0/0)"},
                 {"Bob", "Some Player", "Cid", "Dee"},
                 {"Hal", "Ann", "Gus", "Ivy"},
                 {"Bob", "Cid", "Dee", "Some Player"},
                 {"Gus", "Hal", "Ivy", "Ann"}},
        DragCase{"ReleasedOverEmptySpaceAfterAGroup",
                 "Some Player",
                 {{"Ivy", "Family (1/3)"}, {"", "Family (1/3)"}},
                 {"Family (2/4)", "Friends (1/4)", "Guild (0/0)"},
                 {"Bob", "Ann", "Cid", "Dee"},
                 {"Hal", "Some Player", "Gus", "Ivy"},
                 {"Ann", "Bob", "Cid", "Dee"},
                 {"Gus", "Hal", "Ivy", "Some Player"}},
        DragCase{"ReleasedOverEmptySpaceOnly",
                 "Some Player",
                 {{"", ""}},
                 {"Family (1/3)", "Friends (2/5)", "Guild (0/0)"},
                 FRIENDS_SHOWN,
                 FAMILY_SHOWN,
                 FRIENDS_ORDER,
                 FAMILY_ORDER},
        DragCase{"OntoItsOwnGroup",
                 "Bob",
                 {{"Cid", "Friends (2/5)"}},
                 {"Family (1/3)", "Friends (2/5)", "Guild (0/0)"},
                 FRIENDS_SHOWN,
                 FAMILY_SHOWN,
                 {"Ann", "Cid", "Dee", "Some Player", "Bob"},
                 FAMILY_ORDER}),
    [](const ::testing::TestParamInfo<DragCase> &info) { return info.param.Title; });

// Polling takes the item of a buddy who logs off while offline buddies are hidden; a drag of that buddy then
// moves nothing and still ends.
TEST_F(BuddyTree, ABuddyHiddenDuringItsDragIsNotMoved)
{
    // Repeats the steps of Open because the data file needs a setting that Open does not offer.
    static const RECT rect = {40, 40, 340, 700};
    DataFixture fixture;
    fixture.Groups = PEOPLE;
    fixture.Rect = &rect;
    // With offline buddies hidden, logging off removes the buddy's item; otherwise the item would
    // stay and merely change.
    fixture.FlagsOn = SETTING_HIDE_OFFLINE_BUDDIES;
    PutDataFile(host, fixture);
    ASSERT_TRUE(host.Load());
    host.Beckon();
    ASSERT_NO_FATAL_FAILURE(SetOnline(host, ONLINE));
    tree = ListTree();
    // Hidden buddies still count in the total, so the label says five while two are shown.
    ASSERT_EQ(BuddyLabels("Friends (2/5)"), (std::vector<std::string>{"Bob", "Some Player"}));

    ASSERT_NO_FATAL_FAILURE(StartDrag("Some Player"));
    harness::TreeMouseMove(tree, At("Family (1/3)"));
    ASSERT_EQ(Highlighted(), "Family (1/3)");
    // Checks carry the name in game form, with a bar in place of the space.
    auto loggedOff = [](const std::string &checked) { return checked == "Some|Player"; };
    // Some Player is left out of the names answered as online, so this round of checks logs him
    // off in the middle of his drag.
    ASSERT_TRUE(AnswerChecks(host, host.Sent().size(), {"Bob", "Hal"}, loggedOff));
    // Without this the release below would be an ordinary drop and the test would prove nothing.
    ASSERT_EQ(Handle("Some Player"), nullptr);
    harness::TreeButtonUp(tree, At("Family (1/3)"));

    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(Highlighted(), "");
    // Just the online count drops, from 2 to 1. Had he been moved, the totals would read 4 and 4.
    EXPECT_EQ(RootLabels(), (std::vector<std::string>{"Family (1/3)", "Friends (1/5)", "Guild (0/0)"}));
    // Even a drop on his own group would reorder the list, so the unchanged order shows that no
    // move took place.
    EXPECT_EQ(ListOrder("Friends (1/5)"), FRIENDS_ORDER);
    EXPECT_EQ(ListOrder("Family (1/3)"), FAMILY_ORDER);
}

// Where the module asks the drag image to be.
std::vector<POINT> DragMoves;
// The real function, which the watcher calls on to. It must be set before the import is patched,
// or the first call would go through a null pointer.
decltype(&ImageList_DragMove) RealDragMove;

// Stands in for the imported function, so its signature and calling convention must match exactly.
// It notes the position and passes the call on, so the drag behaves as usual.
BOOL WINAPI WatchingDragMove(int x, int y)
{
    DragMoves.push_back({x, y});
    return RealDragMove(x, y);
}

// Mouse positions are signed: left of the tree, the image stays beside the mouse instead of jumping far right.
TEST_F(BuddyTree, DragImageFollowsTheMouseLeftOfTheTree)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    RealDragMove = reinterpret_cast<decltype(RealDragMove)>(
        GetProcAddress(GetModuleHandleA("comctl32.dll"), "ImageList_DragMove"));
    // The vector is global and would otherwise keep the moves of an earlier run in the same
    // process.
    DragMoves.clear();
    // A result of zero would mean that no import was replaced, and the watcher would never be
    // called.
    ASSERT_GT(harness::PatchImport(host.Module(), "comctl32.dll", "ImageList_DragMove",
                                   reinterpret_cast<void *>(WatchingDragMove)),
              0);
    ASSERT_NO_FATAL_FAILURE(StartDrag("Bob"));
    // A mouse message packs each coordinate into 16 bits. Read as unsigned, -20 would become 65516
    // and throw the image far to the right.
    harness::TreeMouseMove(tree, {-20, 30});
    harness::TreeMouseMove(tree, {15, -7});
    harness::TreeButtonUp(tree, {-20, 30});

    // Exactly the two moves above: neither starting the drag nor releasing it moves the image
    // through this call.
    ASSERT_EQ(DragMoves.size(), 2u);
    EXPECT_EQ(DragMoves[0].x, -20);
    EXPECT_EQ(DragMoves[0].y, 30);
    EXPECT_EQ(DragMoves[1].x, 15);
    EXPECT_EQ(DragMoves[1].y, -7);
    // No group was under the mouse, so Bob stays where he was.
    EXPECT_EQ(RootLabels()[1], "Friends (2/5)");
}

// ---- How a drag ends ----

// Watches the drag image lists the module begins dragging with and those it destroys.
std::set<HIMAGELIST> Begun, Destroyed;
// Set from comctl32 before the imports are patched, because both watchers call on through these
// pointers.
decltype(&ImageList_BeginDrag) RealBeginDrag;
decltype(&ImageList_Destroy) RealDestroy;

// Remembers the list by its handle, to be looked up later among the destroyed ones.
BOOL WINAPI WatchingBeginDrag(HIMAGELIST images, int index, int x, int y)
{
    Begun.insert(images);
    return RealBeginDrag(images, index, x, y);
}

BOOL WINAPI WatchingDestroy(HIMAGELIST images)
{
    Destroyed.insert(images);
    return RealDestroy(images);
}

// The cursor's display count, which ShowCursor moves by one each call.
int CursorCount()
{
    // ShowCursor has no way to ask without changing, so the count goes up and back down: at 0 the
    // first call returns 1 and the second returns 0, leaving it as it was.
    ShowCursor(TRUE);
    return ShowCursor(FALSE);
}

// One way for a drag to end. End gets the host, the tree and the point over Gus where the mouse
// last was.
struct EndingCase {
    const char *Title;
    std::function<void(harness::TestHost &, HWND tree, POINT over)> End;
    // Whether Some Player ends up in Family; checked while the list is still open.
    bool Moved;
};

class DragEnding : public BuddyTree, public ::testing::WithParamInterface<EndingCase> {};

// Starts a drag, ends it in the case's way, then checks that the capture, cursor, image list and
// highlight are given back and that another drag can follow.
TEST_P(DragEnding, LeavesNoImageListAndAVisibleCursor)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    HMODULE comctl = GetModuleHandleA("comctl32.dll");
    RealBeginDrag = reinterpret_cast<decltype(RealBeginDrag)>(GetProcAddress(comctl, "ImageList_BeginDrag"));
    RealDestroy = reinterpret_cast<decltype(RealDestroy)>(GetProcAddress(comctl, "ImageList_Destroy"));
    Begun.clear();
    Destroyed.clear();
    ASSERT_GT(harness::PatchImport(host.Module(), "comctl32.dll", "ImageList_BeginDrag",
                                   reinterpret_cast<void *>(WatchingBeginDrag)),
              0);
    ASSERT_GT(harness::PatchImport(host.Module(), "comctl32.dll", "ImageList_Destroy",
                                   reinterpret_cast<void *>(WatchingDestroy)),
              0);
    // The count is compared with this start value and not with 0, since Windows starts it at -1
    // where no mouse is installed.
    int cursor = CursorCount();

    ASSERT_NO_FATAL_FAILURE(StartDrag("Some Player"));
    EXPECT_EQ(CursorCount(), cursor - 1);
    // Must hold before the set's first element is read below.
    ASSERT_EQ(Begun.size(), 1u);
    // Found before the ending runs, because some endings destroy the tree.
    POINT over = At("Gus");
    harness::TreeMouseMove(tree, over);
    GetParam().End(host, tree, over);

    EXPECT_NE(GetCapture(), tree);
    EXPECT_EQ(CursorCount(), cursor);
    EXPECT_EQ(Destroyed.count(*Begun.begin()), 1u);
    // After "ListClosed" and "Unload" there is no tree left to ask. Whether the module is loaded
    // is tested first, as the list window is looked for only then.
    if (host.Loaded() && ListWindow()) {
        EXPECT_EQ(Highlighted(), "");
        EXPECT_EQ(RootLabels()[1], GetParam().Moved ? "Friends (1/4)" : "Friends (2/5)");
    }
    // A new drag starts as the first did.
    if (host.Loaded()) {
        // Beckoning toggles the list, so it is done only when the list is closed; otherwise it
        // would close the list here.
        if (!ListWindow())
            host.Beckon();
        // After "ListClosed" the list has a new tree, and the old handle is no longer valid.
        tree = ListTree();
        ASSERT_NO_FATAL_FAILURE(StartDrag("Ann"));
        harness::TreeButtonUp(tree, Empty());
        EXPECT_EQ(CursorCount(), cursor);
    }
}

// Of these endings only releasing the button completes the move; the others must cancel it and
// still clean up in full.
INSTANTIATE_TEST_SUITE_P(
    BuddyList, DragEnding,
    ::testing::Values(
        EndingCase{"ButtonUp", [](harness::TestHost &, HWND tree, POINT over) { harness::TreeButtonUp(tree, over); },
                   true},
        EndingCase{"Escape", [](harness::TestHost &, HWND tree, POINT) { SendMessageA(tree, WM_KEYDOWN, VK_ESCAPE, 1); },
                   false},
        EndingCase{"CaptureTakenElsewhere",
                   [](harness::TestHost &host, HWND, POINT) {
                       // Giving the capture to another window makes Windows send the tree
                       // WM_CAPTURECHANGED, which is all it learns of this ending. The capture is
                       // then released so that the host window does not keep it.
                       SetCapture(host.HostWindow());
                       ReleaseCapture();
                   },
                   false},
        EndingCase{"ListClosed", [](harness::TestHost &host, HWND, POINT) { host.Beckon(); }, false},
        EndingCase{"Unload", [](harness::TestHost &host, HWND, POINT) { host.Unload(); }, false}),
    [](const ::testing::TestParamInfo<EndingCase> &info) { return info.param.Title; });

// ---- Double-click ----

TEST_F(BuddyTree, DoubleClickOpensOrRaisesTheBuddysWindowOnlyWhileConnected)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    // Open leaves the module connected, so the disconnected case has to be made first.
    host.Disconnect();
    harness::TreeDoubleClick(tree, At("Some Player"));
    EXPECT_TRUE(ImWindows().empty());

    host.Connect();
    // Connected now, so a group or empty space opening nothing is due to the place clicked.
    harness::TreeDoubleClick(tree, At("Family (1/3)"));
    EXPECT_TRUE(ImWindows().empty());
    harness::TreeDoubleClick(tree, Empty());
    EXPECT_TRUE(ImWindows().empty());

    harness::TreeDoubleClick(tree, At("Some Player"));
    ASSERT_EQ(ImWindows().size(), 1u);
    HWND window = ImWindows()[0];
    EXPECT_EQ(harness::WindowText(window), "Some Player");
    EXPECT_TRUE(IsWindowVisible(window));

    // A second double-click must restore this same window, not open another one beside it.
    ShowWindow(window, SW_MINIMIZE);
    harness::TreeDoubleClick(tree, At("Some Player"));
    ASSERT_EQ(ImWindows().size(), 1u);
    EXPECT_FALSE(IsIconic(window));
}

// ---- Context menus ----

TEST_F(BuddyTree, RightClickOnEmptySpaceShowsNoMenu)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    {
        // Closes a menu should one come up, so that the test fails instead of waiting.
        harness::WindowWatcher escape(
            [] {
                // "#32768" is the window class of system menus. Such a window can exist without
                // being shown, so only a visible one counts.
                for (HWND menu : harness::TopLevelWindows("#32768"))
                    if (IsWindowVisible(menu))
                        return menu;
                // The cast gives both returns the type HWND; a bare nullptr would keep the
                // lambda's return type from being deduced.
                return static_cast<HWND>(nullptr);
            },
            [](HWND menu) { PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 1); }, 3000);
        // A menu would hold this call until it closed, which is why the watcher is set up before
        // it.
        harness::TreeRightClick(tree, Empty());
        EXPECT_FALSE(escape.Acted());
    }
}

struct MenuCase {
    const char *Label;
    std::vector<std::pair<std::string, UINT>> Items; // text and id, separators as "-"
};

class ContextMenu : public BuddyTree, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(ContextMenu, SelectsTheItemAndShowsItsMenu)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    // Must exist before the click, because an open menu keeps the click from returning. Given 0
    // instead of a command, it closes the menu without choosing.
    harness::PopupMenuAnswerer dismiss(0);
    harness::TreeRightClick(tree, At(GetParam().Label));
    ASSERT_TRUE(dismiss.Answered());

    EXPECT_EQ(TreeView_GetSelection(tree), Handle(GetParam().Label));
    // Reduced to text and id pairs, so that a mismatch in wording, numbering or order fails in a
    // single comparison.
    std::vector<std::pair<std::string, UINT>> shown;
    for (const harness::MenuItem &item : dismiss.Items())
        shown.push_back({item.Separator ? "-" : item.Text, item.Id});
    EXPECT_EQ(shown, GetParam().Items);
}

// The ids are written as numbers, so renumbering a command in the resource header shows up here.
INSTANTIATE_TEST_SUITE_P(BuddyList, ContextMenu,
                         ::testing::Values(MenuCase{"Bob",
                                                    {{"&Message", 40006},
                                                     {"Send File", 40013},
                                                     {"Summon", 40007},
                                                     {"Join", 40008},
                                                     {"-", 0},
                                                     {"Edit Note", 40026},
                                                     {"Ignore", 41500},
                                                     {"&Alert When Online", 41601},
                                                     {"-", 0},
                                                     {"&View History", 40002},
                                                     {"-", 0},
                                                     {"&Delete", 40004}}},
                                           MenuCase{"Family (1/3)",
                                                    {{"Enable", 40023}, {"-", 0}, {"Edit", 40025}, {"-", 0},
                                                     {"Delete", 40024}}}),
                         [](const ::testing::TestParamInfo<MenuCase> &info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "Family (1/3)" becomes "Fam". Labels of new cases must differ in
                             // their first three characters.
                             return std::string(info.param.Label).substr(0, 3);
                         });

struct LineCase {
    const char *Title;
    UINT Command;
    bool Connected;
    // The complete line as sent, with the line feeds around it.
    std::string Bytes;
};

class GameLine : public BuddyTree, public ::testing::WithParamInterface<LineCase> {};

// Sent whether or not the module is switched on and connected.
TEST_P(GameLine, IsSentWithTheNameInGameForm)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    if (GetParam().Connected) {
        // A recognisable connection number, looked for again in the sent record below.
        host.Connect(0x1234);
        // Drops whatever connecting recorded, so that the command's line is the single one
        // counted.
        host.ClearRecords();
    } else {
        SwitchOffAndDisconnect();
    }
    ASSERT_TRUE(ChooseFromMenu("Some Player", GetParam().Command));
    ASSERT_EQ(host.Sent().size(), 1u);
    EXPECT_EQ(host.Sent()[0].Bytes, GetParam().Bytes);
    // The count leaves out the terminating zero: the join line is 18 bytes, made of a line feed,
    // "join ", the eleven characters of Some|Player and a line feed.
    EXPECT_EQ(host.Sent()[0].Count, GetParam().Bytes.size());
    if (GetParam().Connected) {
        EXPECT_EQ(host.Sent()[0].Connection, 0x1234u);
    }
    EXPECT_EQ(host.Sent()[0].Reserved, 0u);
}

// The summon line is 20 bytes: a line feed, "summon ", Some|Player and a line feed.
INSTANTIATE_TEST_SUITE_P(BuddyList, GameLine,
                         ::testing::Values(LineCase{"SummonSwitchedOff", IDM_SUMMON_BUDDY, false, "\nsummon Some|Player\n"},
                                           LineCase{"Summon", IDM_SUMMON_BUDDY, true, "\nsummon Some|Player\n"},
                                           LineCase{"JoinSwitchedOff", IDM_JOIN_BUDDY, false, "\njoin Some|Player\n"}),
                         [](const ::testing::TestParamInfo<LineCase> &info) { return info.param.Title; });

// The file is chosen in an open-file dialog owned by the host window; cancelling it offers nothing.
TEST_F(BuddyTree, SendFileAsksForTheFileOverTheHostWindow)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(ChooseFromMenu("Some Player", IDM_SEND_FILE));
    ASSERT_EQ(host.FileDialogs().size(), 1u);
    EXPECT_FALSE(host.FileDialogs()[0].Save);
    // The owner is the host's window, not the list the menu was opened from.
    EXPECT_EQ(host.FileDialogs()[0].Owner, host.HostWindow());
    EXPECT_TRUE(host.Sent().empty());
}

TEST_F(BuddyTree, MessageOpensTheWindowOnlyWhileSwitchedOn)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    // Unlike the summon and join lines, which go out while switched off, a message window needs
    // the module switched on.
    host.Activate(false);
    ASSERT_TRUE(ChooseFromMenu("Some Player", IDM_MESSAGE));
    EXPECT_TRUE(ImWindows().empty());

    host.Activate(true);
    ASSERT_TRUE(ChooseFromMenu("Some Player", IDM_MESSAGE));
    ASSERT_EQ(ImWindows().size(), 1u);
    // Choosing Message again must reuse the open window, so the count stays at one.
    ASSERT_TRUE(ChooseFromMenu("Some Player", IDM_MESSAGE));
    EXPECT_EQ(ImWindows().size(), 1u);
}

// Shared by the buddy and the group deletions: the answer given to the question and what is left
// in the tree afterwards.
struct DeleteCase {
    const char *Title;
    int Answer;
    std::vector<std::string> Roots;
    std::vector<std::string> Shown; // under Friends, or under Family
};

class BuddyDeletion : public BuddyTree, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(BuddyDeletion, AsksFirst)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    // The answer has to be in place before the command, since the question is asked while the
    // command runs.
    host.AnswerMessageBox(GetParam().Answer);
    ASSERT_TRUE(ChooseFromMenu("Some Player", IDM_DELETE_BUDDY));

    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    const harness::MessageBoxCall &box = host.MessageBoxes()[0];
    // The question mark stands inside the quotes; the text is compared character for character.
    EXPECT_EQ(box.Text, "Are you sure you want to delete user \"Some Player?\"");
    EXPECT_EQ(box.Caption, "Confirm");
    EXPECT_EQ(box.Buttons(), static_cast<UINT>(MB_OKCANCEL));
    EXPECT_EQ(box.Icon(), static_cast<UINT>(MB_ICONEXCLAMATION));
    EXPECT_EQ(box.Owner, tree);
    EXPECT_EQ(RootLabels(), GetParam().Roots);
    // Friends is second among the roots in both cases. After "Ok" its label is "Friends (1/4)", as
    // the deleted buddy was one of the two online.
    EXPECT_EQ(BuddyLabels(GetParam().Roots[1]), GetParam().Shown);
}

INSTANTIATE_TEST_SUITE_P(
    BuddyList, BuddyDeletion,
    ::testing::Values(DeleteCase{"Ok", IDOK, {"Family (1/3)", "Friends (1/4)", "Guild (0/0)"},
                                 {"Bob", "Ann", "Cid", "Dee"}},
                      DeleteCase{"Cancel", IDCANCEL, {"Family (1/3)", "Friends (2/5)", "Guild (0/0)"},
                                 FRIENDS_SHOWN}),
    [](const ::testing::TestParamInfo<DeleteCase> &info) { return info.param.Title; });

class GroupDeletion : public BuddyTree, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(GroupDeletion, AsksFirstAndTakesTheBuddies)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    host.AnswerMessageBox(GetParam().Answer);
    ASSERT_TRUE(ChooseFromMenu("Family (1/3)", IDM_DELETE_GROUP));

    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    const harness::MessageBoxCall &box = host.MessageBoxes()[0];
    EXPECT_EQ(box.Text, "Delete group \"Family?\"  All users in group will also be deleted.");
    EXPECT_EQ(box.Caption, "Confirm");
    EXPECT_EQ(box.Buttons(), static_cast<UINT>(MB_YESNO));
    EXPECT_EQ(box.Icon(), static_cast<UINT>(MB_ICONEXCLAMATION));
    EXPECT_EQ(box.Owner, tree);
    EXPECT_EQ(RootLabels(), GetParam().Roots);
    // The group may be gone, so its buddies are searched for by name in the whole tree. After
    // "Yes" none may remain, not even under another group.
    std::vector<std::string> familyItems;
    for (const char *name : {"Gus", "Hal", "Ivy"})
        if (Handle(name))
            familyItems.push_back(name);
    EXPECT_EQ(familyItems, GetParam().Shown);
}

INSTANTIATE_TEST_SUITE_P(
    BuddyList, GroupDeletion,
    ::testing::Values(DeleteCase{"Yes", IDYES, {"Friends (2/5)", "Guild (0/0)"}, {}},
                      DeleteCase{"No", IDNO, {"Family (1/3)", "Friends (2/5)", "Guild (0/0)"}, {"Gus", "Hal", "Ivy"}}),
    [](const ::testing::TestParamInfo<DeleteCase> &info) { return info.param.Title; });

// Disabled groups come after enabled ones, by name within each part. Disabling Family moves it
// behind Friends but before Guild; enabling Guild then puts it between Friends and Family.
TEST_F(BuddyTree, EnableFlipsTheGroupItsImageAndItsPlace)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    harness::PopupMenuAnswerer disable(IDM_ENABLE_GROUP);
    harness::TreeRightClick(tree, At("Family (1/3)"));
    ASSERT_TRUE(disable.Answered());
    // The items were read while the menu was up, so the check mark shows the state before the
    // command: checked for the enabled Family, unchecked for Guild below.
    EXPECT_TRUE(disable.Items()[0].Checked);
    EXPECT_EQ(RootLabels(), (std::vector<std::string>{"Friends (2/5)", "Family (1/3)", "Guild (0/0)"}));
    // Groups use image 3 when disabled and 2 when enabled. The selected image must change as well,
    // because the right-click leaves this group selected.
    EXPECT_EQ(harness::FindTreeItem(tree, "Family (1/3)").Image, 3);
    EXPECT_EQ(harness::FindTreeItem(tree, "Family (1/3)").SelectedImage, 3);
    EXPECT_FALSE(GroupOf("Family (1/3)")->Enabled);

    harness::PopupMenuAnswerer enable(IDM_ENABLE_GROUP);
    harness::TreeRightClick(tree, At("Guild (0/0)"));
    ASSERT_TRUE(enable.Answered());
    EXPECT_FALSE(enable.Items()[0].Checked);
    EXPECT_EQ(RootLabels(), (std::vector<std::string>{"Friends (2/5)", "Guild (0/0)", "Family (1/3)"}));
    EXPECT_EQ(harness::FindTreeItem(tree, "Guild (0/0)").Image, 2);
    EXPECT_TRUE(GroupOf("Guild (0/0)")->Enabled);
}

TEST_F(BuddyTree, EditStartsRenamingTheGroup)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(ChooseFromMenu("Family (1/3)", IDM_EDIT_GROUP));
    // The edit control exists only while a label is being edited, so a handle here proves that
    // renaming has begun.
    HWND edit = TreeView_GetEditControl(tree);
    ASSERT_NE(edit, nullptr);
    // The user edits the bare name, without the counts the label shows.
    EXPECT_EQ(harness::WindowText(edit), "Family");
    SetWindowTextA(edit, "Kin");
    SendMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
    host.PumpMessages();
    // The group is sorted again under its new name: Family stood before Friends, Kin stands after
    // it, and the disabled Guild stays last.
    EXPECT_EQ(RootLabels(), (std::vector<std::string>{"Friends (2/5)", "Kin (1/3)", "Guild (0/0)"}));
}

// ---- History ----

TEST_F(BuddyTree, ViewHistoryWithoutALogSaysSo)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(ChooseFromMenu("Some Player", IDM_VIEW_HISTORY));
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    const harness::MessageBoxCall &box = host.MessageBoxes()[0];
    EXPECT_EQ(box.Text, "No Message History for this buddy yet.");
    EXPECT_EQ(box.Caption, "Sorry");
    EXPECT_EQ(box.Type, static_cast<UINT>(MB_OK));
    // The history messages belong to the list window, whereas the delete questions belong to the
    // tree.
    EXPECT_EQ(box.Owner, ListWindow());
    EXPECT_TRUE(host.ShellCalls().empty());
}

// The parameter is what follows the log directory's name in the setting: nothing or a backslash.
class HistoryFolder : public BuddyTree, public ::testing::WithParamInterface<const char *> {};

TEST_P(HistoryFolder, OpensTheLogWithOrWithoutTheTrailingBackslash)
{
    std::string logs = host.Folder() + "logs";
    ASSERT_TRUE(CreateDirectoryA(logs.c_str(), nullptr));
    // The log is named after the buddy as displayed, with the space and not the bar of the game
    // form.
    host.PutFile("logs\\Some Player_log.txt", "Session started\r\n");
    std::string directory = logs + GetParam();
    ASSERT_NO_FATAL_FAILURE(Open(directory.c_str()));

    ASSERT_TRUE(ChooseFromMenu("Some Player", IDM_VIEW_HISTORY));
    EXPECT_TRUE(host.MessageBoxes().empty());
    ASSERT_EQ(host.ShellCalls().size(), 1u);
    const harness::ShellCall &call = host.ShellCalls()[0];
    EXPECT_EQ(call.Verb, "open");
    // The same path is expected for both parameters, with exactly one backslash between the
    // directory and the file name.
    EXPECT_EQ(call.File, logs + "\\Some Player_log.txt");
    EXPECT_EQ(call.Directory, "C:\\");
    EXPECT_EQ(call.Show, SW_SHOWNORMAL);
}

TEST_F(BuddyTree, ViewHistoryThatTheShellCannotOpenSaysWhichFile)
{
    // Open is given no log directory here, and the log is then looked for in the host's own
    // folder.
    host.PutFile("Some Player_log.txt", "Session started\r\n");
    ASSERT_NO_FATAL_FAILURE(Open());
    // ShellExecute reports success with a value above 32; SE_ERR_NOASSOC is 31, so the module has
    // to treat it as a failure.
    host.Fakes().AnswerShell(SE_ERR_NOASSOC);
    ASSERT_TRUE(ChooseFromMenu("Some Player", IDM_VIEW_HISTORY));
    ASSERT_EQ(host.ShellCalls().size(), 1u);
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    const harness::MessageBoxCall &box = host.MessageBoxes()[0];
    // The message gives the full path, so the user can find the file that would not open.
    EXPECT_EQ(box.Text, "Could not open " + host.PathOf("Some Player_log.txt") + ".");
    EXPECT_EQ(box.Caption, "Sorry");
    EXPECT_EQ(box.Type, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_EQ(box.Owner, ListWindow());
}

INSTANTIATE_TEST_SUITE_P(BuddyList, HistoryFolder, ::testing::Values("", "\\"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             // The first character of an empty string is its terminating zero,
                             // which counts as false and gives "WithoutBackslash". The parameters
                             // themselves could not serve as test names.
                             return std::string(*info.param ? "WithBackslash" : "WithoutBackslash");
                         });

} // namespace
