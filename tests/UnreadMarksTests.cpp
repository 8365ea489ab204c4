// Unread marks in the buddy list: a whisper the user has not seen makes its buddy bold, and the buddy's group
// while any of its buddies is, with "N unread" in the tip; activating the IM window, or opening one for a whisper
// that no window showed, clears the mark.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "BuddyListFixture.h"
#include "harness/Harness.h"

using namespace buddies;

namespace {

class UnreadMarks : public harness::ModuleTest {
protected:
    void SetUp() override
    {
        DataFixture fixture;
        fixture.Groups = {{"Friends", {{"Marrowen"}, {"Old Tam", "fisher"}}}, {"Family", {{"Gus"}}}};
        // Whispers without a window are shown in the game only.
        fixture.FlagsOff = SETTING_FORCE_WHISPERS_INTO_IMS | SETTING_IM_POP_TO_FRONT;
        PutDataFile(host, fixture);
        ASSERT_TRUE(host.Load());
        host.Beckon();
        ASSERT_NE(ListWindow(), nullptr);
        host.OwnName("Me");
        host.Connect();
        host.Activate(true);
        labels = RootLabels();
    }
    bool Bold(const std::string &label) { return harness::FindTreeItem(ListTree(), label).Bold; }
    std::string Tip(const std::string &label)
    {
        HWND tree = ListTree();
        char text[1024] = "unchanged";
        NMTVGETINFOTIPA tip = {};
        tip.hdr.hwndFrom = tree;
        tip.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(tree));
        tip.hdr.code = TVN_GETINFOTIPA;
        tip.pszText = text;
        tip.cchTextMax = sizeof text;
        harness::TreeItem item = harness::FindTreeItem(tree, label);
        tip.hItem = item.Handle;
        tip.lParam = item.Param;
        SendMessageA(ListWindow(), WM_NOTIFY, tip.hdr.idFrom, reinterpret_cast<LPARAM>(&tip));
        return text;
    }
    std::vector<std::string> labels;
};

TEST_F(UnreadMarks, AWhisperUnseenMarksItsBuddyAndGroupUntilItsWindowIsActivated)
{
    EXPECT_FALSE(Bold("Marrowen"));
    EXPECT_FALSE(Bold("Friends (0/2)"));
    host.Command(CMD_OPEN_IM, "Marrowen");
    HWND window = harness::FindTopLevel(nullptr, "Marrowen - Me");
    ASSERT_NE(window, nullptr);
    SetForegroundWindow(ListWindow());
    ASSERT_NE(GetForegroundWindow(), window);

    host.Raise(HM_WHISPER_RECEIVED, "Marrowen", "the harbour");
    host.Raise(HM_WHISPER_RECEIVED, "Marrowen", "is closed");
    EXPECT_TRUE(Bold("Marrowen"));
    EXPECT_TRUE(Bold("Friends (0/2)"));
    EXPECT_FALSE(Bold("Old Tam"));
    EXPECT_FALSE(Bold("Family (0/1)"));
    EXPECT_EQ(Tip("Marrowen"), "Offline\r\n2 unread");
    // The labels stay as they were: only the weight of their text tells.
    EXPECT_EQ(RootLabels(), labels);

    // A whisper that no window shows marks its buddy as well (the game form of the name is the same player).
    host.Raise(HM_WHISPER_RECEIVED, "Old|Tam", "fish?");
    ASSERT_EQ(harness::FindTopLevel(nullptr, "Old Tam - Me"), nullptr);
    EXPECT_TRUE(Bold("Old Tam"));
    EXPECT_EQ(Tip("Old Tam"), "Offline\r\n1 unread\r\nfisher");

    // Activating Marrowen's window clears Marrowen's mark; the group stays bold for Old Tam.
    SetForegroundWindow(window);
    ASSERT_EQ(GetForegroundWindow(), window);
    EXPECT_FALSE(Bold("Marrowen"));
    EXPECT_TRUE(Bold("Friends (0/2)"));
    EXPECT_EQ(Tip("Marrowen"), "Offline");
    // A whisper into the window the user is looking at is read as it comes.
    host.Raise(HM_WHISPER_RECEIVED, "Marrowen", "hello?");
    EXPECT_FALSE(Bold("Marrowen"));

    // Old Tam's mark goes when a window for Old Tam opens, and the group's with it.
    host.Command(CMD_OPEN_IM, "Old Tam");
    ASSERT_NE(harness::FindTopLevel(nullptr, "Old Tam - Me"), nullptr);
    EXPECT_FALSE(Bold("Old Tam"));
    EXPECT_FALSE(Bold("Friends (0/2)"));
    EXPECT_EQ(RootLabels(), labels);
}

// The marks live in the records' state, not in the tree: a list closed and opened again shows them.
TEST_F(UnreadMarks, AListOpenedAgainShowsTheMarks)
{
    host.Raise(HM_WHISPER_RECEIVED, "Gus", "dinner");
    EXPECT_TRUE(Bold("Gus"));
    host.Beckon();
    ASSERT_EQ(ListWindow(), nullptr);
    host.Beckon();
    ASSERT_NE(ListWindow(), nullptr);
    EXPECT_TRUE(Bold("Gus"));
    EXPECT_TRUE(Bold("Family (0/1)"));
    EXPECT_FALSE(Bold("Friends (0/2)"));
}

} // namespace
