// The buddy list window: what its tree shows and in which order, renaming groups, layout and size, the saved
// rectangle, expansion, opening and closing, and the model's changes reaching the open tree.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "BuddyListFixture.h"
#include "harness/Harness.h"
#include "res/resource.h"

using namespace buddies;

namespace {

// Five names already in alphabetical order, so that sorting by name leaves them as they are and an
// online buddy moving to the front stands out. The five is the second number in labels such as
// "Friends (2/5)".
const GroupRow FRIENDS = {"Friends", {{"Ann"}, {"Bob"}, {"Cid"}, {"Dee"}, {"Eve"}}};

// Base fixture of the suites below. The helpers use ASSERT macros, which return only from the
// function they stand in, so callers wrap them in ASSERT_NO_FATAL_FAILURE to stop the test as
// well.
class BuddyListWindow : public harness::ModuleTest {
protected:
    // Loads the module over the fixture and opens the list.
    void Open(const DataFixture &fixture)
    {
        // The data file has to be in place before Load for the module to start from it. A single
        // Beckon opens the list; a second would close it again.
        PutDataFile(host, fixture);
        ASSERT_TRUE(host.Load());
        host.Beckon();
        ASSERT_NE(ListWindow(), nullptr);
    }

    // flagsOn holds setting bits to switch on and flagsOff bits to switch off. With both left at 0
    // a test runs on the fixture's own settings.
    void Open(const std::vector<GroupRow> &groups, uint32_t flagsOn = 0, uint32_t flagsOff = 0)
    {
        DataFixture fixture;
        fixture.Groups = groups;
        fixture.FlagsOn = flagsOn;
        fixture.FlagsOff = flagsOff;
        ASSERT_NO_FATAL_FAILURE(Open(fixture));
    }

    // Searches the tree afresh on each call, so the handle is still right after the list was
    // closed and refilled. A group must be asked for by its present label, counts included; Handle
    // is null when nothing matches.
    harness::TreeItem Item(const std::string &text) { return harness::FindTreeItem(ListTree(), text); }
};

// ---- What the tree shows ----

struct ShownCase {
    const char *Title;
    uint32_t FlagsOn;
    // Top to bottom as the tree shows them. In the cases below image 0 is an online buddy, 1 an
    // offline one, 2 an enabled group and 3 a disabled one.
    std::vector<std::pair<ShownItem, int>> Expected; // item and its image
};

class TreeContents : public BuddyListWindow, public ::testing::WithParamInterface<ShownCase> {
protected:
    void ExpectShown();
};

TEST_P(TreeContents, ShowsLabelsImagesAndRecords)
{
    // The last two fields are expanded and enabled: Family is open but disabled, which gives it
    // image 3 and a place after Friends.
    const GroupRow family = {"Family", {{"Gus"}}, true, false};
    ASSERT_NO_FATAL_FAILURE(Open({FRIENDS, family}, GetParam().FlagsOn));
    ASSERT_NO_FATAL_FAILURE(SetOnline(host, {"Bob", "Eve"}));
    // As the answers left it, then as filled anew from the model.
    ASSERT_NO_FATAL_FAILURE(ExpectShown());
    ASSERT_NO_FATAL_FAILURE(ReopenList(host));
    ASSERT_NO_FATAL_FAILURE(ExpectShown());
}

// Compares the tree item by item with the case, and checks that items and model records point at
// each other: Param leads from the item to the Group or Buddy, TreeItemOf leads back.
void TreeContents::ExpectShown()
{
    std::vector<harness::TreeItem> items = harness::TreeItems(ListTree());
    // Must be fatal: the loop indexes Expected by the tree's own item count and would run past its
    // end if the tree had more items.
    ASSERT_EQ(items.size(), GetParam().Expected.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const harness::TreeItem &item = items[i];
        const ShownItem &expected = GetParam().Expected[i].first;
        SCOPED_TRACE(expected.Text);
        EXPECT_EQ(item.Depth, expected.Depth);
        EXPECT_EQ(item.Text, expected.Text);
        EXPECT_EQ(item.Image, GetParam().Expected[i].second);
        // The tree view draws a different image for the selected item if told to; equal images
        // keep the status icon unchanged when a row is selected.
        EXPECT_EQ(item.SelectedImage, item.Image);
        EXPECT_FALSE(item.Bold);
        if (item.Depth == 0) {
            // Holds even for Family with offline buddies hidden, where Gus has no item: the group
            // still reports children.
            EXPECT_EQ(item.Children, 1);
            Group *group = reinterpret_cast<Group *>(item.Param);
            // Taking one character more than the name and expecting a space there makes the whole
            // name match. "Friend" would fail against "Friends (2/5)", because the seventh
            // character is an "s" and not a space.
            EXPECT_EQ(item.Text.substr(0, strlen(group->Name) + 1), std::string(group->Name) + " ");
            EXPECT_EQ(TreeItemOf(group), item.Handle);
        } else {
            EXPECT_EQ(item.Children, 0);
            Buddy *buddy = reinterpret_cast<Buddy *>(item.Param);
            EXPECT_STREQ(buddy->Name, item.Text.c_str());
            EXPECT_EQ(TreeItemOf(buddy), item.Handle);
        }
    }
    // Hidden buddies stay in the model but must have no tree item, also after the reopening, when
    // a handle left from the earlier tree would show up here.
    if (GetParam().FlagsOn & SETTING_HIDE_OFFLINE_BUDDIES) {
        for (const char *hidden : {"Ann", "Cid", "Dee", "Gus"})
            EXPECT_EQ(TreeItemOf(BuddyNamed(hidden)), nullptr) << hidden;
    }
}

// Bob and Eve are online, so they precede Ann, Cid and Dee, and Friends reads 2/5 even when three
// of its buddies are hidden. Friends comes before Family, against the alphabet, because the
// enabled group goes first.
INSTANTIATE_TEST_SUITE_P(
    BuddyList, TreeContents,
    ::testing::Values(ShownCase{"AllBuddies",
                                0,
                                {{{0, "Friends (2/5)"}, 2},
                                 {{1, "Bob"}, 0},
                                 {{1, "Eve"}, 0},
                                 {{1, "Ann"}, 1},
                                 {{1, "Cid"}, 1},
                                 {{1, "Dee"}, 1},
                                 {{0, "Family (0/1)"}, 3},
                                 {{1, "Gus"}, 1}}},
                      ShownCase{"OnlineOnly",
                                SETTING_HIDE_OFFLINE_BUDDIES,
                                {{{0, "Friends (2/5)"}, 2},
                                 {{1, "Bob"}, 0},
                                 {{1, "Eve"}, 0},
                                 {{0, "Family (0/1)"}, 3}}}),
    [](const ::testing::TestParamInfo<ShownCase> &info) { return info.param.Title; });

TEST_F(BuddyListWindow, PipeInStoredNameIsShownAndStoredAsSpace)
{
    ASSERT_NO_FATAL_FAILURE(Open({{"Friends", {{"Some|Player"}, {"Ann"}}}}));

    // The label is looked up with a space where the file had a pipe. Ann comes first here because
    // the tree sorts.
    EXPECT_EQ(BuddyLabels("Friends (0/2)"), (std::vector<std::string>{"Ann", "Some Player"}));
    ASSERT_NE(BuddyNamed("Some Player"), nullptr);

    host.Unload();
    DataModel saved;
    ASSERT_TRUE(ReadDataFile(host, saved));
    ASSERT_EQ(saved.Groups.size(), 1u);
    // The file keeps the stored order and not the tree's, so the renamed buddy is still at index
    // 0, ahead of Ann.
    EXPECT_EQ(saved.Groups[0].Buddies[0].Name, "Some Player");
}

TEST_F(BuddyListWindow, ListIsTopmostAsBuddyListOnTopSays)
{
    ASSERT_NO_FATAL_FAILURE(Open({FRIENDS}));
    EXPECT_TRUE(GetWindowLongA(ListWindow(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    host.Unload();

    // The file is replaced between Unload and Load, when no running module can save over it, and
    // the next Load picks up the cleared setting.
    PutDataFile(host, {{FRIENDS}, 0, SETTING_BUDDY_LIST_ON_TOP});
    ASSERT_TRUE(host.Load());
    host.Beckon();
    ASSERT_NE(ListWindow(), nullptr);
    EXPECT_FALSE(GetWindowLongA(ListWindow(), GWL_EXSTYLE) & WS_EX_TOPMOST);
}

// Font enumeration callback. Being called at all proves that the family exists, so it sets the
// caller's bool, passed through the LPARAM, and returns 0 to stop after the first hit.
static int CALLBACK NoteFamily(const LOGFONTA *, const TEXTMETRICA *, DWORD, LPARAM found)
{
    *reinterpret_cast<bool *>(found) = true;
    return 0;
}

TEST_F(BuddyListWindow, ControlFontIsArial14By5WhenArialIsInstalled)
{
    ASSERT_NO_FATAL_FAILURE(Open({FRIENDS}));
    HDC dc = GetDC(host.HostWindow());
    LOGFONTA wanted = {};
    // With a face name and character set given, the enumeration reports fonts of that name alone,
    // so the callback runs only if Arial is there.
    wanted.lfCharSet = ANSI_CHARSET;
    strcpy(wanted.lfFaceName, "Arial");
    bool arial = false;
    EnumFontFamiliesExA(dc, &wanted, NoteFamily, reinterpret_cast<LPARAM>(&arial), 0);
    ReleaseDC(host.HostWindow(), dc);

    // The tree and the buttons use the module's one font, or the system font when there is no Arial.
    for (HWND control : {ListTree(), ListButton("+Buddy"), ListButton("+Group"), ListButton("Settings")}) {
        HFONT font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
        if (!arial) {
            // WM_GETFONT answers null for a control that draws in the system font.
            EXPECT_EQ(font, nullptr);
            continue;
        }
        LOGFONTA used = {};
        ASSERT_TRUE(GetObjectA(font, sizeof used, &used));
        // A positive height is the height of the character cell; the same size asked for as
        // character height would be negative.
        EXPECT_EQ(used.lfHeight, 14);
        EXPECT_EQ(used.lfWidth, 5);
        EXPECT_FALSE(used.lfItalic || used.lfUnderline || used.lfStrikeOut);
        EXPECT_EQ(used.lfCharSet, ANSI_CHARSET);
    }
}

// ---- Order ----

struct SortCase {
    // One ordering to check. Online may be empty, and FirstGroupBuddies belongs to the group named
    // by Roots[0], with its counts as they stand after the buddies came online.
    const char *Title;
    bool ByStatus;
    std::vector<GroupRow> Groups;
    std::vector<std::string> Online;
    std::vector<std::string> Roots;
    std::vector<std::string> FirstGroupBuddies;
};

class TreeOrder : public BuddyListWindow, public ::testing::WithParamInterface<SortCase> {};

TEST_P(TreeOrder, FollowsSortByStatus)
{
    const SortCase &test = GetParam();
    const uint32_t sortBit = SETTING_SORT_BY_STATUS;
    // The sort bit goes into exactly one of the two masks, so both settings are forced and neither
    // case leans on the fixture's default.
    ASSERT_NO_FATAL_FAILURE(Open(test.Groups, test.ByStatus ? sortBit : 0, test.ByStatus ? 0 : sortBit));
    if (!test.Online.empty()) {
        ASSERT_NO_FATAL_FAILURE(SetOnline(host, test.Online));
    }

    EXPECT_EQ(RootLabels(), test.Roots);
    EXPECT_EQ(BuddyLabels(test.Roots[0]), test.FirstGroupBuddies);
    // The first pair of checks covers the order reached by updates to an open tree, the second the
    // order of a tree filled from the model. They must agree.
    ASSERT_NO_FATAL_FAILURE(ReopenList(host));
    EXPECT_EQ(RootLabels(), test.Roots);
    EXPECT_EQ(BuddyLabels(test.Roots[0]), test.FirstGroupBuddies);
}

// Stored in an order that matches neither expectation. With carl and Beta online, sorting by
// status gives Beta, carl, then Alpha, bob, dave; by name alone the two groups merge into one
// alphabet.
const GroupRow MIXED = {"Mix", {{"carl"}, {"Alpha"}, {"bob"}, {"Beta"}, {"dave"}}};
// Beta and Gamma are enabled, alpha and delta are not. By name the result is alpha, Beta, delta,
// Gamma, which shows that case is ignored: a plain byte comparison would put both capitals first.
const std::vector<GroupRow> SOME_DISABLED = {
    {"Beta", {}, true, true}, {"alpha", {}, true, false}, {"Gamma", {}, true, true}, {"delta", {}, true, false}};

INSTANTIATE_TEST_SUITE_P(
    BuddyList, TreeOrder,
    ::testing::Values(
        SortCase{"BuddiesOnlineFirst", true, {MIXED}, {"carl", "Beta"}, {"Mix (2/5)"},
                 {"Beta", "carl", "Alpha", "bob", "dave"}},
        SortCase{"BuddiesByNameOnly", false, {MIXED}, {"carl", "Beta"}, {"Mix (2/5)"},
                 {"Alpha", "Beta", "bob", "carl", "dave"}},
        SortCase{"GroupsEnabledFirst", true, SOME_DISABLED, {},
                 {"Beta (0/0)", "Gamma (0/0)", "alpha (0/0)", "delta (0/0)"}, {}},
        SortCase{"GroupsByNameOnly", false, SOME_DISABLED, {},
                 {"alpha (0/0)", "Beta (0/0)", "delta (0/0)", "Gamma (0/0)"}, {}}),
    [](const ::testing::TestParamInfo<SortCase> &info) { return info.param.Title; });

// ---- Renaming groups ----

TEST_F(BuddyListWindow, BuddyLabelCannotBeEdited)
{
    ASSERT_NO_FATAL_FAILURE(Open({FRIENDS}));
    HWND tree = ListTree();
    SendMessageA(tree, TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(Item("Bob").Handle));
    // No edit control exists, so the edit was turned down at its start and not merely discarded at
    // its end.
    EXPECT_EQ(SendMessageA(tree, TVM_GETEDITCONTROL, 0, 0), 0);
    EXPECT_EQ(Item("Bob").Text, "Bob");
}

// One way of ending a label edit. Roots and Name give the tree and the model afterwards, and
// Refused tells whether a message box is expected.
struct RenameCase {
    const char *Title;
    const char *Typed;
    WPARAM Key; // VK_RETURN or VK_ESCAPE; 0 when the focus moves away instead
    std::vector<std::string> Roots;
    const char *Name;
    bool Refused;
};

class GroupRename : public BuddyListWindow, public ::testing::WithParamInterface<RenameCase> {};

TEST_P(GroupRename, EditsTheNameWithoutItsCounts)
{
    const RenameCase &test = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open({FRIENDS, {"FAMILY", {{"Gus"}}}}));
    ASSERT_NO_FATAL_FAILURE(SetOnline(host, {"Bob", "Eve"}));
    // Fetched before the edit, since the label it is found by may change. The same Group object is
    // read again afterwards to see what the model holds.
    Group *friends = GroupOf("Friends (2/5)");
    ASSERT_NE(friends, nullptr);
    HWND tree = ListTree();
    // The tree view needs the focus before it will start editing a label.
    SetFocus(tree);

    HWND edit = reinterpret_cast<HWND>(
        SendMessageA(tree, TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(Item("Friends (2/5)").Handle)));
    ASSERT_NE(edit, nullptr);
    ASSERT_EQ(GetFocus(), edit);
    // The edit box starts with the bare name. Were " (2/5)" left in, pressing Return would make
    // the counts part of the name.
    EXPECT_EQ(harness::WindowText(edit), "Friends");
    SetWindowTextA(edit, test.Typed);
    if (test.Key)
        SendMessageA(edit, WM_KEYDOWN, test.Key, 0);
    else
        SetFocus(tree); // a click elsewhere ends the edit too
    // Lets messages posted while the edit ended be handled before the results are read.
    host.PumpMessages();

    EXPECT_EQ(SendMessageA(tree, TVM_GETEDITCONTROL, 0, 0), 0);
    EXPECT_EQ(RootLabels(), test.Roots);
    EXPECT_STREQ(friends->Name, test.Name);
    if (test.Refused) {
        // Exactly one box: ending the edit also moves the focus, and a refusal must not be
        // reported a second time for that.
        ASSERT_EQ(host.MessageBoxes().size(), 1u);
        const harness::MessageBoxCall &box = host.MessageBoxes()[0];
        EXPECT_EQ(box.Text, "A group with the same name already exists.");
        EXPECT_EQ(box.Caption, "Sorry");
        EXPECT_EQ(box.Icon(), static_cast<UINT>(MB_ICONEXCLAMATION));
        EXPECT_EQ(box.Owner, ListWindow());
    } else {
        EXPECT_TRUE(host.MessageBoxes().empty());
    }
}

// "Family" clashes with "FAMILY", so names are compared without regard to case. "friends" is
// accepted for Friends, so a group does not clash with itself. Pals sorts after FAMILY, as Friends
// did.
INSTANTIATE_TEST_SUITE_P(
    BuddyList, GroupRename,
    ::testing::Values(
        RenameCase{"EscapeKeepsLabel", "Other", VK_ESCAPE, {"FAMILY (0/1)", "Friends (2/5)"}, "Friends", false},
        RenameCase{"CaseChangeAccepted", "friends", VK_RETURN, {"FAMILY (0/1)", "friends (2/5)"}, "friends", false},
        RenameCase{"ClashRefused", "Family", VK_RETURN, {"FAMILY (0/1)", "Friends (2/5)"}, "Friends", true},
        RenameCase{"ClashRefusedOnLeaving", "Family", 0, {"FAMILY (0/1)", "Friends (2/5)"}, "Friends", true},
        RenameCase{"AcceptedOnLeaving", "Pals", 0, {"FAMILY (0/1)", "Pals (2/5)"}, "Pals", false},
        RenameCase{"EmptyNameAccepted", "", VK_RETURN, {" (2/5)", "FAMILY (0/1)"}, "", false}),
    [](const ::testing::TestParamInfo<RenameCase> &info) { return info.param.Title; });

// ---- Starting a drag ----

TEST_F(BuddyListWindow, DragStartsOnBuddiesOnly)
{
    ASSERT_NO_FATAL_FAILURE(Open({FRIENDS}));
    HWND tree = ListTree();
    POINT group = harness::TreeItemPoint(tree, Item("Friends (0/5)").Handle);
    POINT bob = harness::TreeItemPoint(tree, Item("Bob").Handle);

    harness::TreeStartDrag(tree, group, {group.x, group.y + 40});
    // No mouse capture means that no drag began on the group.
    EXPECT_EQ(GetCapture(), nullptr);

    harness::TreeStartDrag(tree, bob, {bob.x, bob.y + 40});
    // While a buddy is dragged the tree holds the capture; releasing the button over Bob himself
    // ends the drag and must give it back.
    EXPECT_EQ(GetCapture(), tree);
    harness::TreeButtonUp(tree, bob);
    EXPECT_EQ(GetCapture(), nullptr);
}

// ---- Layout and size ----

struct ControlPlace {
    // Control is "tree", "filter" or, failing those, the caption of a button.
    const char *Control;
    RECT Rect; // in the list's client coordinates: left, top, right, bottom
};

struct LayoutCase {
    // Size of the client area, without frame, caption and menu bar.
    int Width, Height;
    std::vector<ControlPlace> Places;
};

class Layout : public BuddyListWindow, public ::testing::WithParamInterface<LayoutCase> {
protected:
    void ExpectPlaces()
    {
        HWND list = ListWindow();
        RECT client = harness::ClientRect(list);
        // The expected places hold for this client size alone, so a wrong size ends the check here
        // instead of failing on every control.
        ASSERT_EQ(client.right, GetParam().Width);
        ASSERT_EQ(client.bottom, GetParam().Height);
        for (const ControlPlace &place : GetParam().Places) {
            std::string name = place.Control;
            HWND control = name == "tree"     ? ListTree()
                           : name == "filter" ? harness::FindChild(ListWindow(), "Edit")
                                              : ListButton(place.Control);
            ASSERT_NE(control, nullptr) << place.Control;
            RECT rect = harness::WindowRect(control);
            // The RECT is passed as two points, hence the count of 2, so that both corners move
            // from screen to client coordinates.
            MapWindowPoints(nullptr, list, reinterpret_cast<POINT *>(&rect), 2);
            EXPECT_EQ(rect.left, place.Rect.left) << place.Control;
            EXPECT_EQ(rect.top, place.Rect.top) << place.Control;
            EXPECT_EQ(rect.right, place.Rect.right) << place.Control;
            EXPECT_EQ(rect.bottom, place.Rect.bottom) << place.Control;
        }
    }
};

TEST_P(Layout, AtCreation)
{
    RECT rect = {100, 100, 100 + GetParam().Width, 100 + GetParam().Height};
    // Grows the wanted client rectangle outwards by frame, caption and menu bar (the TRUE),
    // because the saved rectangle is that of the whole window. With 300 by 400 wanted, the client
    // area should come out at just that.
    AdjustWindowRectEx(&rect, WS_OVERLAPPEDWINDOW, TRUE, 0);
    DataFixture fixture;
    fixture.Groups = {FRIENDS};
    fixture.Rect = &rect;
    ASSERT_NO_FATAL_FAILURE(Open(fixture));
    ExpectPlaces();
}

TEST_P(Layout, OnResize)
{
    ASSERT_NO_FATAL_FAILURE(Open({FRIENDS}));
    HWND list = ListWindow();
    RECT outer = harness::WindowRect(list), client = harness::ClientRect(list);
    // A client rectangle starts at 0,0, so its right and bottom are its width and height. What
    // remains of the outer size is the frame, which is added to the wanted client size below.
    int frameWidth = outer.right - outer.left - client.right, frameHeight = outer.bottom - outer.top - client.bottom;
    SetWindowPos(list, nullptr, 0, 0, GetParam().Width + frameWidth, GetParam().Height + frameHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ExpectPlaces();
}

// The margins are 5, leaving 290 of 300 for two buttons of 144 with a gap of 1 between them: 5 to
// 149 and 150 to 294. One pixel more in width does not move this pair, while filter, tree and
// Settings stretch from 295 to 296.
INSTANTIATE_TEST_SUITE_P(BuddyList, Layout,
                         ::testing::Values(LayoutCase{300,
                                                      400,
                                                      {{"filter", {5, 5, 295, 25}},
                                                       {"tree", {5, 29, 295, 349}},
                                                       {"+Buddy", {5, 354, 149, 372}},
                                                       {"+Group", {150, 354, 294, 372}},
                                                       {"Settings", {5, 377, 295, 395}}}},
                                           LayoutCase{301,
                                                      400,
                                                      {{"filter", {5, 5, 296, 25}},
                                                       {"tree", {5, 29, 296, 349}},
                                                       {"+Buddy", {5, 354, 149, 372}},
                                                       {"+Group", {150, 354, 294, 372}},
                                                       {"Settings", {5, 377, 296, 395}}}}),
                         [](const ::testing::TestParamInfo<LayoutCase> &info) {
                             return std::to_string(info.param.Width) + "x" + std::to_string(info.param.Height);
                         });

TEST_F(BuddyListWindow, CannotBeTrackedSmallerThan150By230)
{
    ASSERT_NO_FATAL_FAILURE(Open({FRIENDS}));
    MINMAXINFO info = {};
    // Starting from 1 by 1 shows that the window itself puts in the minimum; an unhandled message
    // would leave these values.
    info.ptMinTrackSize = {1, 1};
    info.ptMaxTrackSize = {4000, 4000};
    SendMessageA(ListWindow(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 150);
    EXPECT_EQ(info.ptMinTrackSize.y, 230);
}

static bool SameRect(const RECT &a, const RECT &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(BuddyListWindow, KeepsItsRectangleAcrossClosingAndRestarts)
{
    ASSERT_NO_FATAL_FAILURE(Open({FRIENDS}));
    // 260 wide and 300 high, above the minimum of 150 by 230, so the window takes the size
    // unclipped. Position and size are set in separate calls, so the record must follow a move and
    // a resize alike.
    const RECT moved = {120, 90, 380, 390};
    SetWindowPos(ListWindow(), nullptr, moved.left, moved.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(ListWindow(), nullptr, 0, 0, moved.right - moved.left, moved.bottom - moved.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(SameRect(harness::WindowRect(ListWindow()), moved));

    // Moves while minimised are not recorded.
    ShowWindow(ListWindow(), SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(ListWindow()));
    SetWindowPos(ListWindow(), nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

    // On a minimised list Beckon restores it instead of closing it, and the window must return to
    // the rectangle from before the move to 10,10.
    host.Beckon();
    ASSERT_FALSE(IsIconic(ListWindow()));
    EXPECT_TRUE(SameRect(harness::WindowRect(ListWindow()), moved));

    ASSERT_NO_FATAL_FAILURE(ReopenList(host));
    EXPECT_TRUE(SameRect(harness::WindowRect(ListWindow()), moved));

    host.Unload();
    DataModel saved;
    ASSERT_TRUE(ReadDataFile(host, saved));
    EXPECT_EQ(saved.Left, moved.left);
    EXPECT_EQ(saved.Top, moved.top);
    EXPECT_EQ(saved.Right, moved.right);
    EXPECT_EQ(saved.Bottom, moved.bottom);
    // After Unload the rectangle can come back only through the file just checked.
    ASSERT_TRUE(host.Load());
    host.Beckon();
    ASSERT_NE(ListWindow(), nullptr);
    EXPECT_TRUE(SameRect(harness::WindowRect(ListWindow()), moved));
}

// ---- Opening and closing ----

TEST_F(BuddyListWindow, BeckonTogglesARestoredListAndRestoresAMinimisedOne)
{
    ASSERT_NO_FATAL_FAILURE(Open({FRIENDS}));
    // Open has beckoned once already, so this call closes the list and the following ones
    // alternate.
    host.Beckon();
    EXPECT_EQ(ListWindow(), nullptr);
    host.Beckon();
    EXPECT_NE(ListWindow(), nullptr);
    host.Beckon();
    EXPECT_EQ(ListWindow(), nullptr);

    host.Beckon();
    HWND list = ListWindow();
    ASSERT_NE(list, nullptr);
    ShowWindow(list, SW_MINIMIZE);
    host.Beckon();
    // The same handle as before: the window was restored, not closed and created anew.
    EXPECT_EQ(ListWindow(), list);
    EXPECT_FALSE(IsIconic(list));
    EXPECT_TRUE(IsWindowVisible(list));
}

// A message sent to the list window that should close it as the user would, from the menu or from
// the title bar.
struct CloseCase {
    const char *Title;
    UINT Message;
    WPARAM WParam;
};

class ListClosing : public BuddyListWindow, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ListClosing, ClosesAndTheNextBeckonOpensAgain)
{
    ASSERT_NO_FATAL_FAILURE(Open({FRIENDS}));
    SendMessageA(ListWindow(), GetParam().Message, GetParam().WParam, 0);
    EXPECT_EQ(ListWindow(), nullptr);
    // One Beckon has to be enough. If the module still took the list for open after this way of
    // closing, the toggle would go wrong here.
    host.Beckon();
    EXPECT_NE(ListWindow(), nullptr);
    EXPECT_EQ(RootLabels(), (std::vector<std::string>{"Friends (0/5)"}));
}

INSTANTIATE_TEST_SUITE_P(BuddyList, ListClosing,
                         ::testing::Values(CloseCase{"FileExit", WM_COMMAND, IDM_EXIT},
                                           CloseCase{"CloseBox", WM_SYSCOMMAND, SC_CLOSE}),
                         [](const ::testing::TestParamInfo<CloseCase> &info) { return info.param.Title; });

TEST_F(BuddyListWindow, MenuBarHasFileAndOptions)
{
    ASSERT_NO_FATAL_FAILURE(Open({FRIENDS}));
    HMENU bar = GetMenu(ListWindow());
    ASSERT_NE(bar, nullptr);
    char text[64];
    // By position, because an entry that opens a submenu has no command id to ask for.
    GetMenuStringA(bar, 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "File");
    GetMenuStringA(bar, 1, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "Options");
    HMENU file = GetSubMenu(bar, 0);
    // Positions count from 0, so count - 1 is the last entry of File. The id is spelled out as a
    // number, so a renumbering in the resource header would fail here.
    EXPECT_EQ(GetMenuItemID(file, GetMenuItemCount(file) - 1), 40017u);
}

TEST_F(BuddyListWindow, ExpansionIsKeptAcrossClosingAndRestarts)
{
    // The third field is the stored expansion. The keys below turn both groups round, so the later
    // checks cannot pass on the values first loaded.
    ASSERT_NO_FATAL_FAILURE(Open({{"Friends", {{"Ann"}}, true}, {"Family", {{"Gus"}}, false}}));
    EXPECT_TRUE(Item("Friends (0/1)").Expanded);
    EXPECT_FALSE(Item("Family (0/1)").Expanded);

    // As the user does it, with the keyboard on the selected group.
    HWND tree = ListTree();
    TreeView_SelectItem(tree, Item("Friends (0/1)").Handle);
    // In a tree view the left arrow collapses the selected open item and the right arrow expands a
    // closed one.
    SendMessageA(tree, WM_KEYDOWN, VK_LEFT, 0);
    TreeView_SelectItem(tree, Item("Family (0/1)").Handle);
    SendMessageA(tree, WM_KEYDOWN, VK_RIGHT, 0);
    ASSERT_FALSE(Item("Friends (0/1)").Expanded);
    ASSERT_TRUE(Item("Family (0/1)").Expanded);

    ASSERT_NO_FATAL_FAILURE(ReopenList(host));
    EXPECT_FALSE(Item("Friends (0/1)").Expanded);
    EXPECT_TRUE(Item("Family (0/1)").Expanded);

    host.Unload();
    DataModel saved;
    ASSERT_TRUE(ReadDataFile(host, saved));
    ASSERT_EQ(saved.Groups.size(), 2u);
    // Index 0 is Friends: the file keeps the stored order, although the tree lists Family first.
    EXPECT_FALSE(saved.Groups[0].Expanded);
    EXPECT_TRUE(saved.Groups[1].Expanded);
}

// ---- The model's changes in the open tree ----

struct CountCase {
    const char *Title;
    uint32_t FlagsOn;
    // Buddies shown under Friends at the end. The counts expected by the test are the same whether
    // or not offline buddies are hidden.
    std::vector<std::string> Shown;
};

class TrueCounts : public BuddyListWindow, public ::testing::WithParamInterface<CountCase> {};

TEST_P(TrueCounts, GroupLabelsReadThemAfterEveryAdd)
{
    ASSERT_NO_FATAL_FAILURE(Open({{"Family", {{"Gus"}}}}, GetParam().FlagsOn));
    SendMessageA(ListButton("+Group"), BM_CLICK, 0, 0);
    // The click returns with the dialog still open, so it is not modal, and the test can fill it
    // in and press OK by sending messages.
    HWND addGroup = VisibleDialog("Add Group");
    ASSERT_NE(addGroup, nullptr);
    SetDlgItemTextA(addGroup, IDC_NAME, "Friends");
    SendMessageA(addGroup, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(RootLabels(), (std::vector<std::string>{"Family (0/1)", "Friends (0/0)"}));

    const std::vector<std::string> names = {"Ann", "Bob", "Cid"};
    for (size_t added = 1; added <= names.size(); ++added) {
        SendMessageA(ListButton("+Buddy"), BM_CLICK, 0, 0);
        HWND addBuddy = VisibleDialog("Add Buddy");
        ASSERT_NE(addBuddy, nullptr);
        // Index 1 picks Friends, after Family. Setting the selection this way sends the dialog no
        // change notification, so the choice has to be read from the box itself.
        SendDlgItemMessageA(addBuddy, IDC_GROUP, CB_SETCURSEL, 1, 0);
        SetDlgItemTextA(addBuddy, IDC_NAME, names[added - 1].c_str());
        SendMessageA(addBuddy, WM_COMMAND, IDOK, 0);
        // added runs from 1 so that it is also the expected total: after Bob, the second, the
        // label reads "Friends (0/2)".
        EXPECT_EQ(RootLabels()[1], "Friends (0/" + std::to_string(added) + ")");
    }
    host.Command(CMD_ADD_BUDDY, "Dee");
    // The command names no group, and Dee lands in the first one: Family goes from 1 to 2 while
    // Friends stays at 3.
    EXPECT_EQ(RootLabels(), (std::vector<std::string>{"Family (0/2)", "Friends (0/3)"}));
    EXPECT_EQ(BuddyLabels("Friends (0/3)"), GetParam().Shown);
}

INSTANTIATE_TEST_SUITE_P(BuddyList, TrueCounts,
                         ::testing::Values(CountCase{"AllShown", 0, {"Ann", "Bob", "Cid"}},
                                           CountCase{"OfflineHidden", SETTING_HIDE_OFFLINE_BUDDIES, {}}),
                         [](const ::testing::TestParamInfo<CountCase> &info) { return info.param.Title; });

struct RemoveCase {
    const char *Name;
    const char *Label;
};

class BuddyRemoval : public BuddyListWindow, public ::testing::WithParamInterface<RemoveCase> {};

TEST_P(BuddyRemoval, TakesTheItemAndLowersTheCounts)
{
    ASSERT_NO_FATAL_FAILURE(Open({FRIENDS}));
    ASSERT_NO_FATAL_FAILURE(SetOnline(host, {"Bob", "Eve"}));
    ASSERT_NO_FATAL_FAILURE(DeleteBuddyByMenu(host, GetParam().Name));
    EXPECT_EQ(RootLabels(), (std::vector<std::string>{GetParam().Label}));
    // The item itself must be gone, not just the count lowered.
    EXPECT_FALSE(Item(GetParam().Name).Handle);
    EXPECT_EQ(BuddyLabels(GetParam().Label).size(), 4u);
}

// Both start from "Friends (2/5)". Removing Ann, who is offline, lowers the total alone; removing
// Bob, who is online, lowers both numbers.
INSTANTIATE_TEST_SUITE_P(BuddyList, BuddyRemoval,
                         ::testing::Values(RemoveCase{"Ann", "Friends (2/4)"}, RemoveCase{"Bob", "Friends (1/4)"}),
                         [](const ::testing::TestParamInfo<RemoveCase> &info) { return info.param.Name; });

TEST_F(BuddyListWindow, RemovedGroupTakesItsBuddyItems)
{
    ASSERT_NO_FATAL_FAILURE(Open({FRIENDS, {"Family", {{"Gus"}}}}));
    ASSERT_NO_FATAL_FAILURE(DeleteGroupByMenu(host, "Friends (0/5)"));
    // The whole tree is compared, so a buddy item left behind by the deleted group would show.
    EXPECT_EQ(ShownItems(), (std::vector<ShownItem>{{0, "Family (0/1)"}, {1, "Gus"}}));
}

struct AddCase {
    const char *Title;
    uint32_t FlagsOn;
    std::vector<std::string> Shown;
};

class AddedBuddy : public BuddyListWindow, public ::testing::WithParamInterface<AddCase> {};

TEST_P(AddedBuddy, IsShownOfflineUnlessOfflineBuddiesAreHiddenAndIsSaved)
{
    ASSERT_NO_FATAL_FAILURE(Open({{"Friends", {{"Bob"}, {"Dee"}}}}, GetParam().FlagsOn));
    ASSERT_NO_FATAL_FAILURE(SetOnline(host, {"Bob"}));
    // With the file gone, reading it below can succeed only if the command wrote a new one. The
    // clock is not advanced in between, so this save does not wait for the delay that other
    // changes have.
    host.RemoveFile("data.oye");

    host.Command(CMD_ADD_BUDDY, "Cid");

    EXPECT_EQ(BuddyLabels("Friends (1/3)"), GetParam().Shown);
    harness::TreeItem cid = Item("Cid");
    if (cid.Handle) {
        EXPECT_EQ(cid.Image, 1);
    }
    Buddy *added = BuddyNamed("Cid");
    ASSERT_NE(added, nullptr);
    // Covers both cases: a shown buddy points at its item, and a hidden one has a null handle on
    // both sides.
    EXPECT_EQ(TreeItemOf(added), cid.Handle);
    DataModel saved;
    ASSERT_TRUE(ReadDataFile(host, saved));
    ASSERT_EQ(saved.Groups.size(), 1u);
    ASSERT_EQ(saved.Groups[0].Buddies.size(), 3u);
    // The new buddy is appended to the file, at index 2 behind Dee, while the tree sorts Cid in
    // before Dee.
    EXPECT_EQ(saved.Groups[0].Buddies[2].Name, "Cid");
}

INSTANTIATE_TEST_SUITE_P(
    BuddyList, AddedBuddy,
    ::testing::Values(AddCase{"Shown", 0, {"Bob", "Cid", "Dee"}},
                      AddCase{"HiddenOffline", SETTING_HIDE_OFFLINE_BUDDIES, {"Bob"}}),
    [](const ::testing::TestParamInfo<AddCase> &info) { return info.param.Title; });

// ---- The picture ----

static std::string ScreenshotPath()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path);
    // Cuts the program's path after its last backslash, so C:\\out\\tests.exe gives
    // C:\\out\\..\\screenshots\\buddy-list.png. The place depends on where the program lies and
    // not on the current directory.
    return folder.substr(0, folder.find_last_of('\\') + 1) + "..\\screenshots\\buddy-list.png";
}

// Saves the list as it shows for review by eye, and finds each visible item's status icon beside its label.
TEST_F(BuddyListWindow, PictureShowsEveryItemWithItsStatusIcon)
{
    const RECT rect = {60, 60, 280, 400};
    DataFixture fixture;
    // Chosen to bring all four icons into one picture: online and offline buddies, enabled and
    // disabled groups. Guild is also collapsed, so Ivy does not show.
    fixture.Groups = {{"Friends", {{"Ann"}, {"Bob"}, {"Some Player"}}},
                      {"Family", {{"Gus"}, {"Hal"}}},
                      {"Guild", {{"Ivy"}}, false, false},
                      {"Old Crew", {{"Jo"}}, true, false}};
    fixture.Rect = &rect;
    ASSERT_NO_FATAL_FAILURE(Open(fixture));
    // Polling skips Jo's disabled group, so Jo stays offline; the picture still holds all four icons.
    ASSERT_NO_FATAL_FAILURE(SetOnline(host, {"Bob", "Gus"}));
    HWND list = ListWindow(), tree = ListTree();
    // Clears the selection so that no row is drawn highlighted, which would change the pixels
    // compared below.
    TreeView_SelectItem(tree, nullptr);

    Picture shot = CaptureWindow(list);
    ASSERT_TRUE(SavePng(shot, ScreenshotPath()));

    HIMAGELIST images = TreeView_GetImageList(tree, TVSIL_NORMAL);
    ASSERT_NE(images, nullptr);
    POINT treeOrigin = {0, 0};
    ClientToScreen(tree, &treeOrigin);
    RECT outer = harness::WindowRect(list);
    // From screen to picture coordinates: the picture starts at the window's outer corner, frame
    // included, so that corner is taken off.
    treeOrigin.x -= outer.left;
    treeOrigin.y -= outer.top;
    std::vector<harness::TreeItem> items = harness::TreeItems(tree, true);
    // Visible items: Friends with three buddies, Family with two, Guild alone, Old Crew with Jo,
    // that is 4 + 3 + 1 + 2.
    ASSERT_EQ(items.size(), 10u);
    for (const harness::TreeItem &item : items) {
        RECT text = {};
        // The final TRUE asks for the rectangle of the label text alone, not the whole row, so its
        // left edge marks where the icon must have ended.
        ASSERT_TRUE(TreeView_GetItemRect(tree, item.Handle, &text, TRUE));
        RECT corners = {treeOrigin.x, treeOrigin.y + text.top - 2, treeOrigin.x + text.left - 16,
                        treeOrigin.y + text.bottom};
        // The top rows stay out of the comparison: the tree draws the first item's icon one pixel into its border.
        Picture icon = DrawListImage(images, item.Image);
        // Pixels are stored row by row, so dropping twice the width from the front removes the two
        // top rows. Height must shrink by the same two, or it would no longer fit the pixels left.
        icon.Pixels.erase(icon.Pixels.begin(), icon.Pixels.begin() + 2 * icon.Width);
        icon.Height -= 2;
        EXPECT_TRUE(ContainsPicture(shot, icon, corners)) << item.Text;
    }
}

} // namespace
