// What the buddy list shows of the keeping file: an ignored buddy's grey icon and its menu item, and an offline
// buddy's last-seen line in its tip, kept across a restart.
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "BuddyListFixture.h"
#include "harness/Harness.h"
#include "res/resource.h"

using namespace buddies;

namespace {

const int IMAGE_ONLINE = 0;
const int IMAGE_OFFLINE = 1;
const int IMAGE_IGNORED = 4;

class BuddyKeeping : public harness::ModuleTest {
protected:
    // The tip the tree asks its parent for when the mouse rests on the item (TVS_INFOTIP).
    std::string TipOf(const std::string &label)
    {
        HWND tree = ListTree();
        harness::TreeItem item = harness::FindTreeItem(tree, label);
        EXPECT_NE(item.Handle, nullptr) << label;
        char text[1024] = "";
        NMTVGETINFOTIPA tip = {};
        tip.hdr.hwndFrom = tree;
        tip.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(tree));
        tip.hdr.code = TVN_GETINFOTIPA;
        tip.pszText = text;
        tip.cchTextMax = sizeof text;
        tip.hItem = item.Handle;
        tip.lParam = item.Param;
        SendMessageA(ListWindow(), WM_NOTIFY, tip.hdr.idFrom, reinterpret_cast<LPARAM>(&tip));
        return text;
    }
    int ImageOf(const std::string &label) { return harness::FindTreeItem(ListTree(), label).Image; }
    // The buddy's context menu, its Ignore item as it was shown, and Ignore chosen.
    bool IgnoreByMenu(const std::string &label, bool *wasChecked)
    {
        HWND tree = ListTree();
        harness::TreeItem item = harness::FindTreeItem(tree, label);
        harness::PopupMenuAnswerer menu(IDM_IGNORE_BUDDY);
        harness::TreeRightClick(tree, harness::TreeItemPoint(tree, item.Handle));
        *wasChecked = false;
        for (const harness::MenuItem &shown : menu.Items())
            if (shown.Id == IDM_IGNORE_BUDDY)
                *wasChecked = shown.Checked;
        return menu.Answered();
    }
    // Answers the next check of the player.
    void AnswerNextCheck(const std::string &player, bool online)
    {
        auto isPlayer = [&](const std::string &name) { return name == player; };
        ASSERT_TRUE(AnswerChecks(host, host.Sent().size(),
                                 online ? std::vector<std::string>{player} : std::vector<std::string>{}, isPlayer));
    }
};

} // namespace

TEST_F(BuddyKeeping, AnIgnoredBuddyStaysInTheListGreyAndHeardFromNoMore)
{
    ASSERT_NO_FATAL_FAILURE(OpenList(host, {{"Friends", {{"Ann"}, {"Big Pest"}}}}));
    ASSERT_NO_FATAL_FAILURE(SetOnline(host, {"Big Pest"}));
    ASSERT_EQ(ImageOf("Big Pest"), IMAGE_ONLINE);

    bool checked = true;
    ASSERT_TRUE(IgnoreByMenu("Big Pest", &checked));
    EXPECT_FALSE(checked);
    EXPECT_EQ(ImageOf("Big Pest"), IMAGE_IGNORED);
    EXPECT_EQ(ImageOf("Ann"), IMAGE_OFFLINE);
    // The grey icon is one of the tree's own images, made beside the four of onoff.bmp.
    HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SendMessageA(ListTree(), TVM_GETIMAGELIST, TVSIL_NORMAL, 0));
    EXPECT_EQ(ImageList_GetImageCount(images), IMAGE_IGNORED + 1);
    EXPECT_EQ(host.Raise(HM_WHISPER_RECEIVED, "Big|Pest", "still here").Hide, 1);
    EXPECT_TRUE(harness::TopLevelWindows("TL_IMClass").empty());

    // A status change keeps the grey icon; the list filled again after a restart shows it too.
    AnswerNextCheck("Big|Pest", false);
    EXPECT_EQ(ImageOf("Big Pest"), IMAGE_IGNORED);
    ASSERT_TRUE(host.Reload());
    host.Beckon();
    EXPECT_EQ(ImageOf("Big Pest"), IMAGE_IGNORED);

    ASSERT_TRUE(IgnoreByMenu("Big Pest", &checked));
    EXPECT_TRUE(checked);
    EXPECT_EQ(ImageOf("Big Pest"), IMAGE_OFFLINE);

    // Ignoring from the buddy's IM window greys the icon as well.
    host.Connect();
    host.Activate(true);
    host.Command(CMD_OPEN_IM, "Big|Pest");
    HWND im = harness::FindTopLevel("TL_IMClass");
    ASSERT_NE(im, nullptr);
    SendMessageA(im, WM_SYSCOMMAND, IDM_IGNORE_PLAYER, 0);
    EXPECT_EQ(ImageOf("Big Pest"), IMAGE_IGNORED);
}

TEST_F(BuddyKeeping, AnOfflineBuddysTipSaysWhenTheLastOnlineReplyCame)
{
    host.SetLocalTime(2027, 1, 3, 17, 5, 0);
    ASSERT_NO_FATAL_FAILURE(OpenList(host, {{"Friends", {{"Ann"}, {"Bob"}}}}));
    ASSERT_NO_FATAL_FAILURE(SetOnline(host, {"Bob"}));
    EXPECT_EQ(TipOf("Bob"), "Online");
    EXPECT_EQ(TipOf("Ann"), "Offline");

    // Online replies go on while Bob stays online; the last of them is the one the tip names.
    host.Advance(60 * 1000);
    AnswerNextCheck("Bob", true);
    AnswerNextCheck("Bob", false);
    const std::string tip = "Offline\r\nLast seen 3/1/2027 17:06";
    EXPECT_EQ(TipOf("Bob"), tip);
    EXPECT_EQ(TipOf("Ann"), "Offline");

    // Written within two seconds of the log-off, and read back at the next start.
    host.Advance(2000);
    EXPECT_NE(host.ReadFile("keeping.txt").find("seen\tBob\t"), std::string::npos);
    ASSERT_TRUE(host.Reload());
    host.Beckon();
    EXPECT_EQ(TipOf("Bob"), tip);
}
