// The buddy list worked from the keyboard and searched: the tree's keys, Tab between the controls, the "Find a
// buddy" box with polling and model changes under it, info tips, and a tree that holds still during a drag or a
// context menu.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "BuddyListFixture.h"
#include "harness/Harness.h"
#include "res/resource.h"

using namespace buddies;

namespace {

// Friends (Ann with a note), Family collapsed, and an empty disabled Guild.
std::vector<GroupRow> People()
{
    return {{"Friends", {{"Ann", "tank"}, {"Bob"}, {"Cid"}, {"Dee"}, {"Some Player"}}},
            {"Family", {{"Gus"}, {"Hal"}, {"Ivy"}}, false},
            {"Guild", {}, true, false}};
}

// Keys held as GetKeyState reports them on this thread, released again at the end of the scope.
class HeldKeys {
public:
    explicit HeldKeys(std::vector<int> keys) : Keys(std::move(keys)) { Set(0x80); }
    ~HeldKeys() { Set(0); }

private:
    void Set(BYTE state)
    {
        BYTE keys[256];
        GetKeyboardState(keys);
        for (int key : Keys)
            keys[key] = state;
        SetKeyboardState(keys);
    }
    std::vector<int> Keys;
};

class ListKeys : public harness::ModuleTest {
protected:
    // Connects, switches on and answers the checks (online for these, game form) until each of them has been
    // asked about once; the records are not looked up, since the filter may hide them all.
    void BringOnline(const std::vector<std::string> &online)
    {
        host.Connect();
        size_t first = host.Sent().size();
        host.Activate(true);
        std::vector<std::string> waiting = online;
        ASSERT_TRUE(AnswerChecks(host, first, online, [&waiting](const std::string &name) {
            waiting.erase(std::remove(waiting.begin(), waiting.end(), name), waiting.end());
            return waiting.empty();
        }));
    }
    void Open(uint32_t flagsOn = 0)
    {
        static const RECT rect = {40, 40, 340, 700};
        DataFixture fixture;
        fixture.Groups = People();
        fixture.Rect = &rect;
        fixture.FlagsOn = flagsOn;
        PutDataFile(host, fixture);
        ASSERT_TRUE(host.Load());
        host.Beckon();
        ASSERT_NE(ListWindow(), nullptr);
        tree = ListTree();
        filter = harness::FindChild(ListWindow(), "Edit");
        ASSERT_NE(filter, nullptr);
    }
    HTREEITEM Handle(const std::string &label) { return harness::FindTreeItem(ListTree(), label).Handle; }
    void Select(const std::string &label)
    {
        ASSERT_NE(Handle(label), nullptr) << label;
        TreeView_SelectItem(ListTree(), Handle(label));
    }
    void Key(HWND window, WPARAM key, UINT message = WM_KEYDOWN) { SendMessageA(window, message, key, 0); }
    // Typed into the filter box as the keyboard types, one character at a time.
    void Type(const std::string &text)
    {
        for (char c : text)
            SendMessageA(filter, WM_CHAR, static_cast<unsigned char>(c), 0);
    }
    void ClearFilter() { Key(filter, VK_ESCAPE); }
    // What the tree shows, the children of collapsed groups left out: "Friends (0/5)" then "  Ann" and so on.
    std::vector<std::string> Visible()
    {
        std::vector<std::string> lines;
        for (const harness::TreeItem &item : harness::TreeItems(ListTree(), true))
            lines.push_back(std::string(item.Depth * 2, ' ') + item.Text);
        return lines;
    }
    std::vector<HWND> ImWindows() { return harness::TopLevelWindows("TL_IMClass"); }

    HWND tree = nullptr;
    HWND filter = nullptr;
};

// ---- The tree's keys ----

TEST_F(ListKeys, EnterOnABuddyOpensItsWindowOnlyWhileConnectedAsADoubleClickDoes)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(Select("Bob"));
    Key(tree, VK_RETURN);
    EXPECT_TRUE(ImWindows().empty());

    host.Connect();
    Key(tree, VK_RETURN);
    std::vector<HWND> windows = ImWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_NE(harness::WindowText(windows[0]).find("Bob"), std::string::npos);
    // Again: the same window, raised, not a second one.
    Key(tree, VK_RETURN);
    EXPECT_EQ(ImWindows().size(), 1u);
}

TEST_F(ListKeys, EnterOnAGroupOpensAndClosesItAndTheFileKeepsIt)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(Select("Family (0/3)"));
    Key(tree, VK_RETURN);
    EXPECT_TRUE(harness::FindTreeItem(tree, "Family (0/3)").Expanded);
    EXPECT_EQ(GroupOf("Family (0/3)")->Expanded, 1);
    EXPECT_TRUE(ImWindows().empty());
    host.Advance(2000);
    DataModel saved;
    ASSERT_TRUE(ReadDataFile(host, saved));
    EXPECT_TRUE(saved.Groups[1].Expanded);

    Key(tree, VK_RETURN);
    EXPECT_FALSE(harness::FindTreeItem(tree, "Family (0/3)").Expanded);
    EXPECT_EQ(GroupOf("Family (0/3)")->Expanded, 0);
}

struct DeleteCase {
    const char *Title;
    std::string Label;
    int Yes; // the answer that deletes
    std::vector<std::string> Left;
};

void PrintTo(const DeleteCase &test, std::ostream *out)
{
    *out << test.Title;
}

class DeleteKey : public ListKeys, public ::testing::WithParamInterface<DeleteCase> {};

// The key asks exactly what the menu's Delete asks (text, caption, buttons, owner); no deletes nothing.
TEST_P(DeleteKey, AsksWhatTheMenuAsksThenDeletes)
{
    const DeleteCase &test = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open());
    host.AnswerMessageBox(test.Yes == IDOK ? IDCANCEL : IDNO);
    ASSERT_TRUE(ChooseFromMenu(test.Label, test.Yes == IDOK ? IDM_DELETE_BUDDY : IDM_DELETE_GROUP));
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    const harness::MessageBoxCall menuBox = host.MessageBoxes()[0];

    ASSERT_NO_FATAL_FAILURE(Select(test.Label));
    host.AnswerMessageBox(test.Yes == IDOK ? IDCANCEL : IDNO);
    Key(tree, VK_DELETE);
    ASSERT_EQ(host.MessageBoxes().size(), 2u);
    const harness::MessageBoxCall &keyBox = host.MessageBoxes()[1];
    EXPECT_EQ(keyBox.Text, menuBox.Text);
    EXPECT_EQ(keyBox.Caption, menuBox.Caption);
    EXPECT_EQ(keyBox.Type, menuBox.Type);
    EXPECT_EQ(keyBox.Owner, menuBox.Owner);
    EXPECT_NE(Handle(test.Label), nullptr);

    host.AnswerMessageBox(test.Yes);
    Key(tree, VK_DELETE);
    EXPECT_EQ(host.MessageBoxes().size(), 3u);
    EXPECT_EQ(RootLabels(), test.Left);
}

INSTANTIATE_TEST_SUITE_P(BuddyList, DeleteKey,
                         ::testing::Values(DeleteCase{"Buddy", "Ann", IDOK,
                                                      {"Family (0/3)", "Friends (0/4)", "Guild (0/0)"}},
                                           DeleteCase{"Group", "Family (0/3)", IDYES,
                                                      {"Friends (0/5)", "Guild (0/0)"}}),
                         [](const ::testing::TestParamInfo<DeleteCase> &info) { return info.param.Title; });

TEST_F(ListKeys, F2RenamesAGroupButNoBuddy)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(Select("Bob"));
    Key(tree, VK_F2);
    EXPECT_EQ(TreeView_GetEditControl(tree), nullptr);

    ASSERT_NO_FATAL_FAILURE(Select("Friends (0/5)"));
    Key(tree, VK_F2);
    HWND edit = TreeView_GetEditControl(tree);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(harness::WindowText(edit), "Friends");
    SetWindowTextA(edit, "Pals");
    Key(edit, VK_RETURN);
    EXPECT_EQ(RootLabels(), (std::vector<std::string>{"Family (0/3)", "Pals (0/5)", "Guild (0/0)"}));
}

struct MenuKeyCase {
    const char *Title;
    UINT Message;
    WPARAM Key;
    std::vector<int> Held;
};

void PrintTo(const MenuKeyCase &test, std::ostream *out)
{
    *out << test.Title;
}

class MenuKey : public ListKeys, public ::testing::WithParamInterface<MenuKeyCase> {};

// The selected item's own menu comes up just below its label, and its command acts on that item.
TEST_P(MenuKey, OpensTheSelectedItemsMenuAtTheItem)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(Select("Cid"));
    RECT label = {};
    ASSERT_TRUE(TreeView_GetItemRect(tree, Handle("Cid"), &label, TRUE));
    POINT expected = {label.left, label.bottom};
    ClientToScreen(tree, &expected);

    RECT shownAt = {};
    harness::WindowWatcher placed(
        [] {
            for (HWND window : harness::TopLevelWindows("#32768"))
                if (IsWindowVisible(window))
                    return window;
            return static_cast<HWND>(nullptr);
        },
        [&shownAt](HWND menu) { GetWindowRect(menu, &shownAt); });
    harness::PopupMenuAnswerer menu(IDM_EDIT_NOTE);
    SetActiveWindow(ListWindow());
    {
        HeldKeys held(GetParam().Held);
        Key(tree, GetParam().Key, GetParam().Message);
    }
    ASSERT_TRUE(menu.Answered());
    EXPECT_EQ(shownAt.left, expected.x);
    EXPECT_EQ(shownAt.top, expected.y);
    EXPECT_NE(VisibleDialog("Set note for Cid."), nullptr);
}

INSTANTIATE_TEST_SUITE_P(BuddyList, MenuKey,
                         ::testing::Values(MenuKeyCase{"ContextMenuKey", WM_KEYDOWN, VK_APPS, {}},
                                           MenuKeyCase{"ShiftF10", WM_SYSKEYDOWN, VK_F10, {VK_SHIFT}}),
                         [](const ::testing::TestParamInfo<MenuKeyCase> &info) { return info.param.Title; });

TEST_F(ListKeys, TabWalksTheBoxTheTreeAndTheButtonsBothWays)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::vector<HWND> order = {filter, tree, ListButton("+Buddy"), ListButton("+Group"), ListButton("Settings")};
    SetActiveWindow(ListWindow());
    SetFocus(filter);
    std::vector<HWND> forward;
    for (size_t i = 0; i < order.size(); ++i) {
        Key(GetFocus(), VK_TAB);
        forward.push_back(GetFocus());
    }
    EXPECT_EQ(forward, (std::vector<HWND>{order[1], order[2], order[3], order[4], order[0]}));

    std::vector<HWND> backward;
    {
        HeldKeys shift({VK_SHIFT});
        for (size_t i = 0; i < order.size(); ++i) {
            Key(GetFocus(), VK_TAB);
            backward.push_back(GetFocus());
        }
    }
    EXPECT_EQ(backward, (std::vector<HWND>{order[4], order[3], order[2], order[1], order[0]}));
}

// ---- The filter box ----

TEST_F(ListKeys, TheFilterBoxIsTheListsOnlyEditBoxAndAsksToFindABuddy)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(harness::Children(ListWindow(), "Edit").size(), 1u);
    WCHAR cue[64] = L"";
    ASSERT_TRUE(SendMessageW(filter, EM_GETCUEBANNER, reinterpret_cast<WPARAM>(cue), 64));
    EXPECT_EQ(std::wstring(cue), L"Find a buddy");
    RECT box = harness::WindowRect(filter), list = harness::WindowRect(tree);
    EXPECT_LT(box.bottom, list.top);
}

struct FilterCase {
    const char *Title;
    std::string Typed;
    std::vector<std::string> Visible;
};

void PrintTo(const FilterCase &test, std::ostream *out)
{
    *out << test.Title;
}

class Filter : public ListKeys, public ::testing::WithParamInterface<FilterCase> {};

// Matches in any case; groups without one go, groups with one show open whatever their Expanded; Esc brings
// back everything as it was.
TEST_P(Filter, ShowsTheMatchesAndEscShowsEverythingAgain)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::vector<std::string> all = Visible();
    const Group *family = GroupOf("Family (0/3)");
    ASSERT_NE(family, nullptr);
    Type(GetParam().Typed);
    EXPECT_EQ(Visible(), GetParam().Visible);
    EXPECT_EQ(family->Expanded, 0);

    ClearFilter();
    EXPECT_EQ(harness::WindowText(filter), "");
    EXPECT_EQ(Visible(), all);
    EXPECT_FALSE(harness::FindTreeItem(ListTree(), "Family (0/3)").Expanded);
    EXPECT_EQ(ListTree(), tree);
}

INSTANTIATE_TEST_SUITE_P(
    BuddyList, Filter,
    ::testing::Values(FilterCase{"UpperCaseFindsLower", "AN", {"Friends (0/5)", "  Ann"}},
                      FilterCase{"ACollapsedGroupShowsOpen", "y", {"Family (0/3)", "  Ivy", "Friends (0/5)", "  Some Player"}},
                      FilterCase{"ASpaceInAName", "e p", {"Friends (0/5)", "  Some Player"}},
                      FilterCase{"NoMatch", "zz", {}}),
    [](const ::testing::TestParamInfo<FilterCase> &info) { return info.param.Title; });

TEST_F(ListKeys, EmptyingTheBoxShowsEverythingAgain)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::vector<std::string> all = Visible();
    Type("iv");
    ASSERT_EQ(Visible(), (std::vector<std::string>{"Family (0/3)", "  Ivy"}));
    SendMessageA(filter, WM_CHAR, VK_BACK, 0);
    EXPECT_EQ(Visible(), (std::vector<std::string>{"Family (0/3)", "  Ivy", "Friends (0/5)", "  Cid"}));
    SendMessageA(filter, WM_CHAR, VK_BACK, 0);
    EXPECT_EQ(Visible(), all);
}

// Polling under the filter, with offline buddies hidden: a buddy who matches shows when he comes online and goes
// with his group when he logs off; one who does not match stays hidden online.
TEST_F(ListKeys, PollingKeepsTheFilterTrue)
{
    ASSERT_NO_FATAL_FAILURE(Open(SETTING_HIDE_OFFLINE_BUDDIES));
    Type("a");
    EXPECT_EQ(Visible(), (std::vector<std::string>{}));
    ASSERT_NO_FATAL_FAILURE(BringOnline({"Ann", "Ivy", "Hal"}));
    EXPECT_EQ(Visible(), (std::vector<std::string>{"Family (2/3)", "  Hal", "Friends (1/5)", "  Ann"}));

    auto annAnswered = [](const std::string &name) { return name == "Ann"; };
    ASSERT_TRUE(AnswerChecks(host, host.Sent().size(), {"Ivy", "Hal"}, annAnswered));
    EXPECT_EQ(Visible(), (std::vector<std::string>{"Family (2/3)", "  Hal"}));

    ClearFilter();
    EXPECT_EQ(Visible(), (std::vector<std::string>{"Family (2/3)", "Friends (0/5)", "Guild (0/0)"}));
    TreeView_Expand(ListTree(), Handle("Family (2/3)"), TVE_EXPAND);
    EXPECT_EQ(Visible(), (std::vector<std::string>{"Family (2/3)", "  Hal", "  Ivy", "Friends (0/5)", "Guild (0/0)"}));
}

// Without hiding, status changes under the filter sort the matches as the list always does.
TEST_F(ListKeys, AMatchComingOnlineMovesUpAmongTheMatches)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    Type("e");
    ASSERT_EQ(Visible(), (std::vector<std::string>{"Friends (0/5)", "  Dee", "  Some Player"}));
    ASSERT_NO_FATAL_FAILURE(BringOnline({"Some|Player", "Gus"}));
    EXPECT_EQ(Visible(), (std::vector<std::string>{"Friends (1/5)", "  Some Player", "  Dee"}));
}

TEST_F(ListKeys, AddingAndDeletingUnderTheFilterKeepItTrue)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    Type("k");
    ASSERT_EQ(Visible(), (std::vector<std::string>{}));
    host.Command(CMD_ADD_BUDDY, "Zed");
    host.Command(CMD_ADD_BUDDY, "Kat");
    EXPECT_EQ(Visible(), (std::vector<std::string>{"Friends (0/7)", "  Kat"}));

    // A group added meanwhile has no match and stays out of sight; it shows once the filter goes.
    SendMessageA(ListWindow(), WM_COMMAND, IDM_ADD_GROUP, 0);
    HWND dialog = VisibleDialog("Add Group");
    ASSERT_NE(dialog, nullptr);
    SetDlgItemTextA(dialog, IDC_NAME, "Kin");
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(Visible(), (std::vector<std::string>{"Friends (0/7)", "  Kat"}));

    // Deleting the one match empties the view.
    DeleteBuddyByMenu(host, "Kat");
    EXPECT_EQ(Visible(), (std::vector<std::string>{}));
    ClearFilter();
    EXPECT_EQ(RootLabels(), (std::vector<std::string>{"Family (0/3)", "Friends (0/6)", "Kin (0/0)", "Guild (0/0)"}));
}

// Everything: what the user sees of each item, collapsed groups' children included.
std::vector<std::string> Everything()
{
    std::vector<std::string> lines;
    for (const harness::TreeItem &item : harness::TreeItems(ListTree()))
        lines.push_back(std::string(item.Depth * 2, ' ') + item.Text + " #" + std::to_string(item.Image) +
                        (item.Expanded ? " open" : ""));
    return lines;
}

// The full tree stands aside while the filter is on; when the filter goes it shows what changed meanwhile,
// exactly as a list opened afresh shows it.
TEST_F(ListKeys, ChangesUnderTheFilterShowWhenItGoes)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    Type("a");
    ASSERT_EQ(Visible(), (std::vector<std::string>{"Family (0/3)", "  Hal", "Friends (0/5)", "  Ann", "  Some Player"}));
    ASSERT_NO_FATAL_FAILURE(BringOnline({"Ann", "Gus", "Bob", "Some|Player"}));
    DeleteBuddyByMenu(host, "Hal");
    host.Command(CMD_ADD_BUDDY, "Zed");
    host.Command(CMD_ADD_BUDDY, "Kat");
    DeleteGroupByMenu(host, "Friends (3/7)");
    host.Command(CMD_ADD_BUDDY, "Abe");
    ASSERT_EQ(Visible(), (std::vector<std::string>{"Family (1/3)", "  Abe"}));
    ASSERT_NO_FATAL_FAILURE(Select("Family (1/3)"));
    Key(ListTree(), VK_F2);
    HWND edit = TreeView_GetEditControl(ListTree());
    ASSERT_NE(edit, nullptr);
    SetWindowTextA(edit, "Kin");
    Key(edit, VK_RETURN);

    ClearFilter();
    const std::vector<std::string> shown = Everything();
    EXPECT_EQ(RootLabels(), (std::vector<std::string>{"Kin (1/3)", "Guild (0/0)"}));
    EXPECT_EQ(BuddyLabels("Kin (1/3)"), (std::vector<std::string>{"Gus", "Abe", "Ivy"}));
    EXPECT_FALSE(harness::FindTreeItem(ListTree(), "Kin (1/3)").Expanded);
    ReopenList(host);
    EXPECT_EQ(Everything(), shown);
}

// A buddy dragged to another group under the filter stands in its new group once the filter goes, and nowhere
// else.
TEST_F(ListKeys, ABuddyMovedUnderTheFilterIsInItsNewGroupWhenTheFilterGoes)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    Type("a");
    ASSERT_EQ(Visible(), (std::vector<std::string>{"Family (0/3)", "  Hal", "Friends (0/5)", "  Ann", "  Some Player"}));
    ASSERT_NO_FATAL_FAILURE(DragOnto("Ann", "Family (0/3)"));
    EXPECT_EQ(Visible(), (std::vector<std::string>{"Family (0/4)", "  Ann", "  Hal", "Friends (0/4)", "  Some Player"}));

    ClearFilter();
    EXPECT_EQ(BuddyLabels("Family (0/4)"), (std::vector<std::string>{"Ann", "Gus", "Hal", "Ivy"}));
    EXPECT_EQ(BuddyLabels("Friends (0/4)"), (std::vector<std::string>{"Bob", "Cid", "Dee", "Some Player"}));
    const std::vector<std::string> shown = Everything();
    ReopenList(host);
    EXPECT_EQ(Everything(), shown);
}

// Enter closes a group the filter opened, as the mouse may; the group's own Expanded, which comes back when the
// filter goes and which the data file keeps, stays as it was.
TEST_F(ListKeys, EnterOnAGroupUnderTheFilterLeavesItsExpandedAlone)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    Type("a");
    ASSERT_NO_FATAL_FAILURE(Select("Friends (0/5)"));
    Key(ListTree(), VK_RETURN);
    ASSERT_FALSE(harness::FindTreeItem(ListTree(), "Friends (0/5)").Expanded);

    ClearFilter();
    EXPECT_TRUE(harness::FindTreeItem(ListTree(), "Friends (0/5)").Expanded);
    ReopenList(host);
    EXPECT_TRUE(harness::FindTreeItem(ListTree(), "Friends (0/5)").Expanded);
}

TEST_F(ListKeys, DownGoesFromTheBoxToTheFirstMatchAndCtrlFBack)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    SetActiveWindow(ListWindow());
    SetFocus(tree);
    {
        HeldKeys control({VK_CONTROL});
        Key(tree, 'F');
    }
    ASSERT_EQ(GetFocus(), filter);
    Type("y");
    Key(filter, VK_DOWN);
    EXPECT_EQ(GetFocus(), ListTree());
    HTREEITEM selected = TreeView_GetSelection(ListTree());
    EXPECT_EQ(harness::ReadTreeItem(ListTree(), selected).Text, "Ivy");

    // From the window itself too, before any control has had the focus.
    SetFocus(ListWindow());
    {
        HeldKeys control({VK_CONTROL});
        Key(ListWindow(), 'F');
    }
    EXPECT_EQ(GetFocus(), filter);
}

// ---- Tips ----

struct TipCase {
    const char *Title;
    std::string Label;
    std::string Tip;
};

void PrintTo(const TipCase &test, std::ostream *out)
{
    *out << test.Title;
}

class Tips : public ListKeys, public ::testing::WithParamInterface<TipCase> {};

// What the tree asks its parent for when the mouse rests on an item (TVS_INFOTIP).
TEST_P(Tips, SayTheStatusInWordsThenTheNoteOrTheGroupsCounts)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(SetOnline(host, {"Bob"}));
    EXPECT_TRUE(GetWindowLongA(tree, GWL_STYLE) & TVS_INFOTIP);
    char text[1024] = "unchanged";
    NMTVGETINFOTIPA tip = {};
    tip.hdr.hwndFrom = tree;
    tip.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(tree));
    tip.hdr.code = TVN_GETINFOTIPA;
    tip.pszText = text;
    tip.cchTextMax = sizeof text;
    harness::TreeItem item = harness::FindTreeItem(tree, GetParam().Label);
    ASSERT_NE(item.Handle, nullptr);
    tip.hItem = item.Handle;
    tip.lParam = item.Param;
    SendMessageA(ListWindow(), WM_NOTIFY, tip.hdr.idFrom, reinterpret_cast<LPARAM>(&tip));
    EXPECT_EQ(std::string(text), GetParam().Tip);
}

INSTANTIATE_TEST_SUITE_P(BuddyList, Tips,
                         ::testing::Values(TipCase{"OfflineWithANote", "Ann", "Offline\r\ntank"},
                                           TipCase{"OnlineWithout", "Bob", "Online"},
                                           TipCase{"Group", "Friends (1/5)", "1 of 5 online"},
                                           TipCase{"EmptyGroup", "Guild (0/0)", "0 of 0 online"}),
                         [](const ::testing::TestParamInfo<TipCase> &info) { return info.param.Title; });

// ---- Holding still ----

// The player the module waits to hear about, answered the other way round from what the list says: a status
// change that moves the buddy among its group's buddies.
bool FlipAwaited(harness::TestHost &host)
{
    std::string awaited;
    for (const SentBytes &sent : host.Sent()) {
        std::string name = CheckedName(sent.Bytes);
        if (!name.empty())
            awaited = name;
    }
    std::string stored = awaited;
    std::replace(stored.begin(), stored.end(), '|', ' ');
    Buddy *buddy = stored.empty() ? nullptr : BuddyNamed(stored);
    if (!buddy)
        return false;
    host.OnlineReply(awaited, !buddy->Online);
    return true;
}

// The buddies in the order shown, their groups' labels left out (the counts change with the status).
std::vector<std::string> BuddyOrder(HWND tree)
{
    std::vector<std::string> names;
    for (const harness::TreeItem &item : harness::TreeItems(tree))
        if (item.Depth == 1)
            names.push_back(item.Text);
    return names;
}

class HoldingStill : public ListKeys {
protected:
    void OpenOnline()
    {
        ASSERT_NO_FATAL_FAILURE(Open());
        ASSERT_NO_FATAL_FAILURE(SetOnline(host, {"Bob", "Some Player", "Hal"}));
        // On to the next check, so that there is a buddy whose answer the module awaits.
        const size_t sent = host.Sent().size();
        for (int wait = 0; wait < 40 && host.Sent().size() == sent; ++wait)
            host.Advance(250);
        ASSERT_GT(host.Sent().size(), sent);
        before = BuddyOrder(tree);
    }
    std::vector<std::string> before;
};

TEST_F(HoldingStill, NoReSortDuringADragTheReSortAtItsEnd)
{
    ASSERT_NO_FATAL_FAILURE(OpenOnline());
    POINT from = harness::TreeItemPoint(tree, Handle("Cid"));
    harness::TreeStartDrag(tree, from, {from.x, from.y + 30});
    ASSERT_EQ(GetCapture(), tree);
    ASSERT_TRUE(FlipAwaited(host));
    EXPECT_EQ(BuddyOrder(tree), before);
    // Released over nothing: no move, and the sort that waited runs.
    harness::TreeButtonUp(tree, {40, harness::ClientRect(tree).bottom - 10});
    std::vector<std::string> after = BuddyOrder(tree);
    EXPECT_NE(after, before);
    ReopenList(host);
    tree = ListTree();
    EXPECT_EQ(BuddyOrder(tree), after);
}

TEST_F(HoldingStill, NoReSortWhileAContextMenuIsOpenTheReSortWhenItCloses)
{
    ASSERT_NO_FATAL_FAILURE(OpenOnline());
    std::vector<std::string> during;
    bool flipped = false;
    harness::WindowWatcher menu(
        [] {
            for (HWND window : harness::TopLevelWindows("#32768"))
                if (IsWindowVisible(window))
                    return window;
            return static_cast<HWND>(nullptr);
        },
        [&](HWND) {
            flipped = FlipAwaited(host);
            during = BuddyOrder(ListTree());
            EndMenu();
        });
    harness::TreeRightClick(tree, harness::TreeItemPoint(tree, Handle("Cid")));
    ASSERT_TRUE(menu.Acted());
    ASSERT_TRUE(flipped);
    EXPECT_EQ(during, before);
    std::vector<std::string> after = BuddyOrder(tree);
    EXPECT_NE(after, before);
    ReopenList(host);
    tree = ListTree();
    EXPECT_EQ(BuddyOrder(tree), after);
}

} // namespace
