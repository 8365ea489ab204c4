// Undo Delete in the buddy list: a deleted group comes back with its buddies, notes, flags and place, deleted
// buddies come back latest first, and the data file ends as it was before the deletes.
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

const GroupRow FRIENDS = {"Friends", {{"Ann", "tank"}, {"Bob"}, {"Cid"}}};
// Closed and switched off, between the other two in the file's order.
const GroupRow FAMILY = {"Family", {{"Ivy", "cousin"}, {"Gus"}, {"Hal"}}, false, false};
const GroupRow GUILD = {"Guild", {{"Zed"}}};

class UndoDelete : public harness::ModuleTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenList(host, {FRIENDS, FAMILY, GUILD}));
        host.PumpMessages();
        host.Advance(3000);
        saved = host.ReadFile("data.oye");
        shown = ShownItems();
    }
    // Whether the File menu offers Undo Delete as it drops down.
    bool UndoOffered()
    {
        HMENU file = GetSubMenu(GetMenu(ListWindow()), 0);
        SendMessageA(ListWindow(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), 0);
        UINT state = GetMenuState(file, IDM_UNDO_DELETE, MF_BYCOMMAND);
        EXPECT_NE(state, static_cast<UINT>(-1));
        return !(state & (MF_GRAYED | MF_DISABLED));
    }
    void ControlKey(HWND control, WPARAM key)
    {
        BYTE keys[256];
        GetKeyboardState(keys);
        keys[VK_CONTROL] = 0x80;
        SetKeyboardState(keys);
        SendMessageA(control, WM_KEYDOWN, key, 0);
        keys[VK_CONTROL] = 0;
        SetKeyboardState(keys);
    }
    std::string saved;
    std::vector<ShownItem> shown;
};

TEST_F(UndoDelete, AGroupComesBackWithItsBuddiesNotesFlagsAndPlace)
{
    EXPECT_FALSE(UndoOffered());
    ASSERT_NO_FATAL_FAILURE(DeleteGroupByMenu(host, "Family (0/3)"));
    ASSERT_EQ(GroupOf("Family (0/3)"), nullptr);
    host.Advance(3000);
    ASSERT_NE(host.ReadFile("data.oye"), saved);
    EXPECT_TRUE(UndoOffered());

    // Ctrl+Z in the filter box is the box's own; in the tree it undoes the delete.
    ControlKey(harness::FindChild(ListWindow(), "Edit"), 'Z');
    EXPECT_EQ(GroupOf("Family (0/3)"), nullptr);
    ControlKey(ListTree(), 'Z');
    EXPECT_EQ(ShownItems(), shown);
    Group *family = GroupOf("Family (0/3)");
    ASSERT_NE(family, nullptr);
    EXPECT_EQ(family->Enabled, 0);
    EXPECT_FALSE(harness::FindTreeItem(ListTree(), "Family (0/3)").Expanded);
    ASSERT_NE(BuddyNamed("Ivy"), nullptr);
    EXPECT_STREQ(BuddyNamed("Ivy")->Note, "cousin");
    EXPECT_FALSE(UndoOffered());

    // Saved as any change is: the file is again what it was before the delete, byte for byte.
    host.Advance(3000);
    EXPECT_EQ(host.ReadFile("data.oye"), saved);
    // With nothing left to undo, Ctrl+Z changes nothing.
    ControlKey(ListTree(), 'Z');
    EXPECT_EQ(ShownItems(), shown);
    EXPECT_EQ(host.MessageBoxes().size(), 1u);
}

TEST_F(UndoDelete, BuddiesComeBackLatestFirstUnlessTheNameIsTakenAgain)
{
    ASSERT_NO_FATAL_FAILURE(DeleteBuddyByMenu(host, "Ann"));
    ASSERT_NO_FATAL_FAILURE(DeleteBuddyByMenu(host, "Cid"));
    ASSERT_NO_FATAL_FAILURE(DeleteBuddyByMenu(host, "Zed"));
    ASSERT_EQ(BuddyLabels("Friends (0/1)"), std::vector<std::string>{"Bob"});

    SendMessageA(ListWindow(), WM_COMMAND, IDM_UNDO_DELETE, 0);
    EXPECT_EQ(BuddyLabels("Guild (0/1)"), std::vector<std::string>{"Zed"});
    EXPECT_EQ(BuddyNamed("Cid"), nullptr);
    SendMessageA(ListWindow(), WM_COMMAND, IDM_UNDO_DELETE, 0);
    SendMessageA(ListWindow(), WM_COMMAND, IDM_UNDO_DELETE, 0);
    EXPECT_EQ(ShownItems(), shown);
    ASSERT_NE(BuddyNamed("Ann"), nullptr);
    EXPECT_STREQ(BuddyNamed("Ann")->Note, "tank");
    host.Advance(3000);
    EXPECT_EQ(host.ReadFile("data.oye"), saved);

    // A buddy added again under the deleted one's name keeps it; the undo says so and adds nothing.
    ASSERT_NO_FATAL_FAILURE(DeleteBuddyByMenu(host, "Bob"));
    SendMessageA(ListWindow(), WM_COMMAND, IDM_ADD_BUDDY, 0);
    HWND dialog = VisibleDialog("Add Buddy");
    ASSERT_NE(dialog, nullptr);
    SetDlgItemTextA(dialog, IDC_NAME, "bob");
    SendDlgItemMessageA(dialog, IDC_GROUP, CB_SETCURSEL, 2, 0);
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    ASSERT_NE(BuddyNamed("bob"), nullptr);
    const size_t boxes = host.MessageBoxes().size();
    SendMessageA(ListWindow(), WM_COMMAND, IDM_UNDO_DELETE, 0);
    ASSERT_EQ(host.MessageBoxes().size(), boxes + 1);
    EXPECT_EQ(host.MessageBoxes().back().Text, "User already on list.");
    EXPECT_EQ(host.MessageBoxes().back().Caption, "Sorry");
    EXPECT_EQ(BuddyLabels("Friends (0/2)"), (std::vector<std::string>{"Ann", "Cid"}));
    EXPECT_EQ(BuddyNamed("bob")->Group, GroupOf("Guild (0/2)"));
}

} // namespace
